#include <iconv.h>
#include <langinfo.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/posix/user_locale_posix.h"

namespace tarnex::platform {
namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr char16_t kReplacement = u'\uFFFD';

// The converter's name for a Windows code page; the converter knows most of
// them as "CP<number>".
std::string CodePageCharset(std::uint32_t codePage) {
  switch (codePage) {
    case kAnsiCodePage: {
      std::string codeset = nl_langinfo_l(CODESET, posix::UserLocale());
      // The C locale's ASCII and an unnamed codeset are taken as UTF-8, the
      // text encoding of every modern POSIX system.
      if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
      return codeset;
    }
    case kUtf8CodePage:
      return "UTF-8";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 28591:
    case 28592:
    case 28593:
    case 28594:
    case 28595:
    case 28596:
    case 28597:
    case 28598:
    case 28599:
      return "ISO-8859-" + std::to_string(codePage - 28590);
    default:
      return "CP" + std::to_string(codePage);
  }
}

}  // namespace

std::u16string DecodeCodePage(std::uint32_t codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  iconv_t cd = iconv_open(kUtf16, CodePageCharset(codePage).c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // An unknown codeset of the user's locale still yields text.
    if (codePage != kAnsiCodePage) return {};
    cd = iconv_open(kUtf16, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  }
  std::u16string out;
  char16_t buffer[512];
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* dst = reinterpret_cast<char*>(buffer);
    std::size_t dstLeft = sizeof(buffer);
    std::size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
    out.append(buffer, (sizeof(buffer) - dstLeft) / sizeof(char16_t));
    if (error == EILSEQ || error == EINVAL) {
      // A byte the code page leaves undefined, or a cut sequence at the end.
      out.push_back(kReplacement);
      ++in;
      --inLeft;
    } else if (error != 0 && error != E2BIG) {
      out.clear();
      break;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace tarnex::platform
