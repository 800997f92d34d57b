#include <sys/random.h>

#include <cerrno>
#include <system_error>

#include "platform/random.h"

namespace tarnex::platform {

std::string FillRandom(std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // getrandom may return fewer bytes than asked, or be interrupted.
    const ssize_t n = ::getrandom(buffer.data() + done, buffer.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "getrandom failed: " + std::system_category().message(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace tarnex::platform
