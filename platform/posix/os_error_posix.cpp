#include <string.h>

#include <cerrno>
#include <climits>

#include "platform/codepage.h"
#include "platform/os_error.h"
#include "platform/posix/user_locale_posix.h"

namespace tarnex::platform {

std::uint32_t LastErrorCode() { return static_cast<std::uint32_t>(errno); }

void SetLastErrorCode(std::uint32_t code) { errno = static_cast<int>(code); }

std::u16string SystemErrorMessage(std::uint32_t code) {
  if (code > static_cast<std::uint32_t>(INT_MAX)) return {};
  const int errnum = static_cast<int>(code);
  // strerror gives "Unknown error N" for a code without text; that is no text.
  if (strerrordesc_np(errnum) == nullptr) return {};
  const int saved = errno;
  std::u16string text = DecodeCodePage(kAnsiCodePage, strerror_l(errnum, posix::UserLocale()));
  errno = saved;
  return text;
}

}  // namespace tarnex::platform
