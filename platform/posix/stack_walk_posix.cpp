#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/stack_walk.h"

namespace tarnex::platform {
namespace {

// Set once the kernel refuses process_vm_readv (no such call, or a seccomp
// filter): from then on reads go through a pipe.
std::atomic<bool> gNoVmRead{false};

// The kernel copies the bytes itself and reports EFAULT for memory that is
// not readable, so a bad address never raises a signal in this process.
bool ReadThroughVm(std::uintptr_t at, void* out, std::size_t size, bool& refused) {
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(at), size};
  ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  refused = n < 0 && (errno == ENOSYS || errno == EPERM);
  return n == static_cast<ssize_t>(size);
}

// write() into a pipe of our own fails with EFAULT for unreadable source
// memory; what was written is read back. The pipe is private to the call.
bool ReadThroughPipe(std::uintptr_t at, void* out, std::size_t size) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  bool ok = write(fds[1], reinterpret_cast<const void*>(at), size) == static_cast<ssize_t>(size) &&
            read(fds[0], out, size) == static_cast<ssize_t>(size);
  close(fds[0]);
  close(fds[1]);
  return ok;
}

}  // namespace

// Not inlined: its own frame record must exist for the caller's to be found.
[[gnu::noinline]] std::uintptr_t CurrentFrameRecord() {
  return *static_cast<const std::uintptr_t*>(__builtin_frame_address(0));
}

bool ReadFrameRecord(std::uintptr_t at, FrameRecord& out) {
  std::uintptr_t words[2];
  const int saved = errno;
  bool ok = false;
  if (!gNoVmRead.load(std::memory_order_relaxed)) {
    bool refused = false;
    ok = ReadThroughVm(at, words, sizeof words, refused);
    if (refused) gNoVmRead.store(true, std::memory_order_relaxed);
  }
  if (gNoVmRead.load(std::memory_order_relaxed)) ok = ReadThroughPipe(at, words, sizeof words);
  errno = saved;
  if (ok) out = {words[0], words[1]};
  return ok;
}

}  // namespace tarnex::platform
