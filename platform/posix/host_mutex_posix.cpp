// The host's mutex as a record lock on a file (see host_mutex.h).
//
// Locks are open-file-description locks (F_OFD_*): they belong to the open
// file, not to the process, so that a driver and a host in one process (the
// tests) still exclude each other, and closing another descriptor of the same
// file elsewhere in the process does not drop the lock.
//
// A blocking lock request cannot be woken by anything but the lock, and
// pthread_cancel, which could, does not survive AddressSanitizer. So the
// request runs on a helper thread of its own with a duplicate descriptor,
// and the waiting thread waits in poll() for the helper's notice or the stop
// event. When the event wins, the helper is left to finish by itself: it
// drops the lock should it get it later, and closes everything it holds.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/host_mutex.h"

namespace tarnex::platform {

namespace {

constexpr char kHeldMark = '1';
constexpr char kReleasedMark = '0';

std::string ErrnoText(int code) { return std::system_category().message(code); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A lock on the whole file; `type` F_RDLCK, F_WRLCK or F_UNLCK.
int LockWholeFile(int fd, short type, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end, however the file grows
  fl.l_pid = 0;  // required for open-file-description locks
  int r;
  do {
    r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (r == -1 && errno == EINTR);
  return r;
}

bool WriteMark(int fd, char mark) {
  ssize_t n;
  do {
    n = ::pwrite(fd, &mark, 1, 0);
  } while (n == -1 && errno == EINTR);
  return n == 1;
}

// The file's first byte, or 0 when it has none.
char ReadMark(int fd) {
  char mark = 0;
  ssize_t n;
  do {
    n = ::pread(fd, &mark, 1, 0);
  } while (n == -1 && errno == EINTR);
  return n == 1 ? mark : 0;
}

// One lock request on a helper thread, shared by the waiter and the helper;
// the last of the two to let go closes the descriptors.
struct LockRequest {
  enum State : int { kPending, kAcquired, kFailed, kAbandoned };

  int lockFd = -1;
  int noticeRead = -1;
  int noticeWrite = -1;
  // Moves once away from kPending: to kAcquired or kFailed by the helper, or
  // to kAbandoned by the waiter, whichever comes first.
  std::atomic<int> state{kPending};

  ~LockRequest() {
    CloseFd(lockFd);
    CloseFd(noticeRead);
    CloseFd(noticeWrite);
  }
};

void RunLockRequest(const std::shared_ptr<LockRequest>& req) {
  const bool locked = LockWholeFile(req->lockFd, F_RDLCK, true) == 0;
  int expected = LockRequest::kPending;
  if (!req->state.compare_exchange_strong(expected,
                                          locked ? LockRequest::kAcquired : LockRequest::kFailed)) {
    // The waiter has gone: a lock got now belongs to no one.
    if (locked) LockWholeFile(req->lockFd, F_UNLCK, false);
    return;
  }
  const char notice = 1;
  ssize_t n;
  do {
    n = ::write(req->noticeWrite, &notice, 1);
  } while (n == -1 && errno == EINTR);
}

}  // namespace

struct HostMutex::Impl {
  int fd = -1;
  ~Impl() { CloseFd(fd); }
};

struct WaitEvent::Impl {
  int readFd = -1;
  int writeFd = -1;
  std::atomic<bool> set{false};
  ~Impl() {
    CloseFd(readFd);
    CloseFd(writeFd);
  }
};

struct HostMutexOwner::Impl {
  std::string path;
  int fd = -1;
  bool held = false;
  ~Impl() { CloseFd(fd); }
};

std::string HostMutexPath(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  return "/dev/shm/" + name + ".lock";
}

HostMutex::HostMutex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HostMutex::~HostMutex() = default;

std::unique_ptr<HostMutex> OpenHostMutex(const std::string& name) {
  auto impl = std::make_unique<HostMutex::Impl>();
  // O_NONBLOCK: a FIFO at the path must not hold the opener.
  impl->fd = ::open(HostMutexPath(name).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (impl->fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(impl->fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  return std::make_unique<HostMutex>(std::move(impl));
}

WaitEvent::WaitEvent() : impl_(std::make_unique<Impl>()) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::system_category(), "WaitEvent");
  }
  impl_->readFd = fds[0];
  impl_->writeFd = fds[1];
}

WaitEvent::~WaitEvent() = default;

void WaitEvent::Set() {
  if (impl_->set.exchange(true)) return;
  // The byte is never read: the pipe stays readable, the event stays set.
  const char b = 1;
  ssize_t n;
  do {
    n = ::write(impl_->writeFd, &b, 1);
  } while (n == -1 && errno == EINTR);
}

std::uint32_t WaitForHostMutexOrEvent(HostMutex* mutex, WaitEvent& event) {
  if (mutex == nullptr) return kWaitFailed;
  const int mutexFd = mutex->impl().fd;

  auto req = std::make_shared<LockRequest>();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return kWaitFailed;
  req->noticeRead = fds[0];
  req->noticeWrite = fds[1];
  req->lockFd = ::fcntl(mutexFd, F_DUPFD_CLOEXEC, 0);
  if (req->lockFd < 0) return kWaitFailed;
  // The helper may outlive the wait: it starts with every signal blocked, so
  // that the process's signals never land on it.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  bool started = true;
  try {
    std::thread([req] { RunLockRequest(req); }).detach();
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (!started) return kWaitFailed;

  struct pollfd pfd[2] = {{req->noticeRead, POLLIN, 0}, {event.impl().readFd, POLLIN, 0}};
  int r;
  do {
    r = ::poll(pfd, 2, -1);
  } while (r == -1 && errno == EINTR);

  int state = LockRequest::kPending;
  if (pfd[0].revents == 0) {
    // The event (or a failed poll): give the request up unless it has just
    // been granted, in which case the mutex, being first, is reported.
    if (req->state.compare_exchange_strong(state, LockRequest::kAbandoned)) {
      return r > 0 ? kWaitObject1 : kWaitFailed;
    }
  } else {
    state = req->state.load();
  }
  if (state != LockRequest::kAcquired) return kWaitFailed;

  return ReadMark(mutexFd) == kHeldMark ? kWaitAbandoned0 : kWaitObject0;
}

HostMutexOwner::HostMutexOwner(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HostMutexOwner::~HostMutexOwner() {
  if (impl_->held) (void)Release();
}

const std::string& HostMutexOwner::path() const { return impl_->path; }

std::string HostMutexOwner::Acquire() {
  if (impl_->held) return {};
  if (LockWholeFile(impl_->fd, F_WRLCK, true) != 0) return ErrnoText(errno);
  if (!WriteMark(impl_->fd, kHeldMark)) {
    const int code = errno;
    LockWholeFile(impl_->fd, F_UNLCK, false);
    return ErrnoText(code);
  }
  impl_->held = true;
  return {};
}

std::string HostMutexOwner::Release() {
  if (!impl_->held) return "The mutex is not held";
  // The mark goes first: whoever gets the lock next must read it.
  const bool marked = WriteMark(impl_->fd, kReleasedMark);
  const int code = errno;
  LockWholeFile(impl_->fd, F_UNLCK, false);
  impl_->held = false;
  return marked ? std::string() : ErrnoText(code);
}

std::unique_ptr<HostMutexOwner> CreateHostMutex(const std::string& name, std::string& error) {
  error.clear();
  auto impl = std::make_unique<HostMutexOwner::Impl>();
  impl->path = HostMutexPath(name);
  impl->fd = ::open(impl->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (impl->fd < 0) {
    error = ErrnoText(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(impl->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "Not a regular file: " + impl->path;
    return nullptr;
  }
  // A lock to be had at once means nobody holds the mutex: a held mark left
  // in it is that of a host that ended holding it, which a named mutex would
  // have taken along with its last handle.
  if (LockWholeFile(impl->fd, F_WRLCK, false) == 0) {
    if (ReadMark(impl->fd) == kHeldMark) WriteMark(impl->fd, kReleasedMark);
    LockWholeFile(impl->fd, F_UNLCK, false);
  }
  return std::make_unique<HostMutexOwner>(std::move(impl));
}

}  // namespace tarnex::platform
