#include <windows.h>

#include <climits>

#include "platform/codepage.h"

namespace tarnex::platform {

// kAnsiCodePage is CP_ACP: the number goes to the system unchanged. Without
// flags, bytes invalid in a code page each become U+FFFD; the system's UTF-8
// decoder instead gives one U+FFFD for a whole bad sequence, so UTF-8 is
// decoded by our own.
std::u16string DecodeCodePage(std::uint32_t codePage, std::string_view bytes) {
  if (codePage == kUtf8CodePage || (codePage == kAnsiCodePage && GetACP() == CP_UTF8)) {
    return DecodeUtf8(bytes);
  }
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int count = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(codePage, 0, bytes.data(), count, nullptr, 0);
  if (units <= 0) return {};
  std::u16string out(static_cast<std::size_t>(units), u'\0');
  const int written = MultiByteToWideChar(codePage, 0, bytes.data(), count,
                                          reinterpret_cast<wchar_t*>(out.data()), units);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

std::string EncodeAnsi(std::u16string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const auto* units = reinterpret_cast<const wchar_t*>(text.data());
  const int count = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_ACP, 0, units, count, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  const int written =
      WideCharToMultiByte(CP_ACP, 0, units, count, out.data(), size, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

}  // namespace tarnex::platform
