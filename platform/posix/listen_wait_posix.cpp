/*
 * Lets several waiters block on one listening socket until a connection arrives, a common stop is
 * given or time runs out. The group makes the socket non-blocking and owns an eventfd for the
 * stop; each waiter has an epoll set that holds both descriptors. Wait looks into the group to
 * tell them apart, so the group must outlive its waiters.
 */
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/listen_wait.h"

namespace tarnex::platform {

namespace {

[[noreturn]] void RaiseLast(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

struct TListenWaitGroup::TImpl {
  int Socket = -1;
  int StopEvent = -1;
};

TListenWaitGroup::TListenWaitGroup(std::uintptr_t socket) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Socket = static_cast<int>(socket);
  const int flags = ::fcntl(FImpl->Socket, F_GETFL);
  // More than one waiter can wake for the same connection; the one that comes too late to accept
  // it must get EAGAIN, not block.
  if (flags < 0 || ::fcntl(FImpl->Socket, F_SETFL, flags | O_NONBLOCK) != 0) RaiseLast("fcntl");
  FImpl->StopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FImpl->StopEvent < 0) RaiseLast("eventfd");
}

// Only the eventfd is closed: the socket still belongs to whoever passed it in.
TListenWaitGroup::~TListenWaitGroup() { ::close(FImpl->StopEvent); }

void TListenWaitGroup::Stop() {
  // Wait never reads the counter back, so the eventfd stays readable and later calls to Wait see
  // the stop too.
  const std::uint64_t one = 1;
  (void)!::write(FImpl->StopEvent, &one, sizeof one);
}

// An epoll set of its own with the socket as an exclusive member: the
// system then wakes the first of the sets that wait, not all of them. The
// stop event is an ordinary member of every set.
struct TListenWaiter::TImpl {
  int Epoll = -1;
};

TListenWaiter::TListenWaiter(TListenWaitGroup& group)
    : FGroup(group), FImpl(std::make_unique<TImpl>()) {
  FImpl->Epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (FImpl->Epoll < 0) RaiseLast("epoll_create1");
  epoll_event listen{};
  listen.events = EPOLLIN | EPOLLEXCLUSIVE;
  listen.data.fd = group.FImpl->Socket;
  epoll_event stop{};
  stop.events = EPOLLIN;
  stop.data.fd = group.FImpl->StopEvent;
  if (::epoll_ctl(FImpl->Epoll, EPOLL_CTL_ADD, listen.data.fd, &listen) != 0 ||
      ::epoll_ctl(FImpl->Epoll, EPOLL_CTL_ADD, stop.data.fd, &stop) != 0) {
    // Saved first, as close may change errno. The close is done here because the destructor does
    // not run when the constructor throws.
    const int error = errno;
    ::close(FImpl->Epoll);
    throw std::system_error(error, std::generic_category(), "epoll_ctl");
  }
}

TListenWaiter::~TListenWaiter() { ::close(FImpl->Epoll); }

TListenWaiter::TWake TListenWaiter::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Worked out anew each round, so that interruptions do not lengthen the wait. Rounding up
    // turns 0.4 ms left into 1 ms; rounding down would give 0 and end the wait early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return TWake::Timeout;
    epoll_event events[2];
    const int n = ::epoll_wait(FImpl->Epoll, events, 2, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return TWake::Timeout;
    // Both descriptors may be reported at once; the stop then wins over the connection.
    for (int i = 0; i < n; ++i) {
      if (events[i].data.fd == FGroup.FImpl->StopEvent) return TWake::Stopped;
    }
    return TWake::Ready;
  }
}

}  // namespace tarnex::platform
