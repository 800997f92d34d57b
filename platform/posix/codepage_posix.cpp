#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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
    default:
      // ISO 8859 part N is code page 28590 + N (13 and 15 among them).
      if (codePage >= 28591 && codePage <= 28606) {
        return "ISO-8859-" + std::to_string(codePage - 28590);
      }
      return "CP" + std::to_string(codePage);
  }
}

// Converts through iconv; false when the converter does not know the charset.
bool DecodeByConverter(const std::string& charset, std::string_view bytes, std::u16string& out) {
  iconv_t cd = iconv_open(kUtf16, charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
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
  return true;
}

// Every byte's character in a single-byte charset; U+FFFD for undefined ones.
using ByteTable = std::array<char16_t, 256>;

// Charsets in which every byte stands alone for one character: the
// receipt's 866 and the other DOS and Windows single-byte code pages, the
// ISO 8859 parts and KOI8.
bool IsSingleByteCharset(const std::string& charset) {
  if (charset.starts_with("ISO-8859-") || charset.starts_with("KOI8-")) return true;
  static constexpr int kCodePages[] = {437,  737,  775,  850,  852,  855,  857, 860,  861,
                                       862,  863,  864,  865,  866,  869,  874, 1250, 1251,
                                       1252, 1253, 1254, 1255, 1256, 1257, 1258};
  for (int codePage : kCodePages) {
    if (charset == "CP" + std::to_string(codePage)) return true;
  }
  return false;
}

// Null for a charset that is not single-byte or that the converter does not
// know.
std::unique_ptr<const ByteTable> MakeByteTable(const std::string& charset) {
  if (!IsSingleByteCharset(charset)) return nullptr;
  auto table = std::make_unique<ByteTable>();
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::u16string units;
    if (!DecodeByConverter(charset, std::string_view(&byte, 1), units) || units.size() != 1) {
      return nullptr;
    }
    (*table)[b] = units[0];
  }
  return table;
}

// Opening a converter costs more than decoding a receipt with it, so each
// single-byte charset is turned into a table once; the few charsets a
// process meets stay for its life.
const ByteTable* ByteTableOf(const std::string& charset) {
  static std::mutex lock;
  static std::vector<std::pair<std::string, std::unique_ptr<const ByteTable>>> tables;
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& [name, table] : tables) {
    if (name == charset) return table.get();
  }
  return tables.emplace_back(charset, MakeByteTable(charset)).second.get();
}

}  // namespace

std::u16string DecodeCodePage(std::uint32_t codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  const std::string charset = CodePageCharset(codePage);
  if (charset == "UTF-8") return DecodeUtf8(bytes);
  std::u16string out;
  if (const ByteTable* table = ByteTableOf(charset)) {
    out.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      out[i] = (*table)[static_cast<unsigned char>(bytes[i])];
    }
    return out;
  }
  if (!DecodeByConverter(charset, bytes, out)) {
    // An unknown codeset of the user's locale still yields text.
    return codePage == kAnsiCodePage ? DecodeUtf8(bytes) : std::u16string();
  }
  return out;
}

std::string EncodeAnsi(std::u16string_view text) {
  std::string out;
  iconv_t cd = iconv_open(CodePageCharset(kAnsiCodePage).c_str(), kUtf16);
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", kUtf16);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
  std::size_t inLeft = text.size() * sizeof(char16_t);
  char buffer[1024];
  while (inLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof(buffer);
    const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
    out.append(buffer, sizeof(buffer) - dstLeft);
    if (error == EILSEQ || error == EINVAL) {
      // A character the charset lacks, or a lone surrogate.
      out.push_back('?');
      in += sizeof(char16_t);
      inLeft -= sizeof(char16_t);
    } else if (error != 0 && error != E2BIG) {
      break;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace tarnex::platform
