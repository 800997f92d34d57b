#include <windows.h>

#include "platform/os_error.h"

namespace tarnex::platform {

std::uint32_t LastErrorCode() { return GetLastError(); }

void SetLastErrorCode(std::uint32_t code) { SetLastError(code); }

// A fixed buffer of 256 characters: a text that does not fit counts as none.
std::u16string SystemErrorMessage(std::uint32_t code) {
  wchar_t buffer[256];
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
      nullptr, code, 0, buffer, sizeof buffer / sizeof buffer[0], nullptr);
  return std::u16string(reinterpret_cast<const char16_t*>(buffer), n);
}

}  // namespace tarnex::platform
