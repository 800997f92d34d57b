// Waiting for connections on one listening socket from several threads,
// each with a waiter of its own, so that the thread that is woken accepts
// and serves the connection itself. Where the system allows it (Linux),
// one waiter is woken per connection, the one that has waited longest in
// the order the waiters were made, so a client's connections keep to the
// same thread; elsewhere (Windows) every waiter is woken and the others
// find nothing to accept. The socket is left non-blocking.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace tarnex::platform {

class TListenWaiter;

// The listening socket's side, made once: the stop that wakes every waiter.
class TListenWaitGroup {
 public:
  // The socket by its native handle; raises std::system_error when the
  // system refuses.
  explicit TListenWaitGroup(std::uintptr_t socket);
  ~TListenWaitGroup();
  TListenWaitGroup(const TListenWaitGroup&) = delete;
  TListenWaitGroup& operator=(const TListenWaitGroup&) = delete;

  // Every Wait from now on returns Stopped at once. Any thread.
  void Stop();

 private:
  friend class TListenWaiter;
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

class TListenWaiter {
 public:
  enum class TWake { Ready, Timeout, Stopped };

  // Raises std::system_error when the system has no descriptor or memory
  // for it.
  explicit TListenWaiter(TListenWaitGroup& group);
  ~TListenWaiter();
  TListenWaiter(const TListenWaiter&) = delete;
  TListenWaiter& operator=(const TListenWaiter&) = delete;

  // Until a connection may be there to accept (Ready; another thread may
  // have taken it by then), the timeout, or the stop. One thread at a time
  // per waiter.
  TWake Wait(std::chrono::milliseconds timeout);

 private:
  TListenWaitGroup& FGroup;
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace tarnex::platform
