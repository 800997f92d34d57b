#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/address_wait.h"

namespace tarnex::platform {
namespace {

// The kernel compares the word itself and sleeps only while it is
// unchanged, so a wake between the caller's look and the sleep is not lost.
long Futex(const std::atomic<std::uint32_t>& word, int op, std::uint32_t value,
           const timespec* timeout) {
  return syscall(SYS_futex, reinterpret_cast<const std::uint32_t*>(&word), op, value, timeout,
                 nullptr, 0);
}

}  // namespace

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void WaitOnWord(const std::atomic<std::uint32_t>& word, std::uint32_t expected, int timeoutMs) {
  const int saved = errno;
  if (timeoutMs < 0) {
    Futex(word, FUTEX_WAIT_PRIVATE, expected, nullptr);
  } else {
    const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    Futex(word, FUTEX_WAIT_PRIVATE, expected, &timeout);
  }
  errno = saved;
}

void WakeWord(const std::atomic<std::uint32_t>& word, bool all) {
  const int saved = errno;
  Futex(word, FUTEX_WAKE_PRIVATE, all ? INT_MAX : 1, nullptr);
  errno = saved;
}

}  // namespace tarnex::platform
