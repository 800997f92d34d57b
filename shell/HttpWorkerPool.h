// The threads on which the HTTP server runs its request handler: parked
// when idle and reused, created on demand up to a bound, and ended after a
// while without work, so that a request costs no thread start.
//
// Thread safety: Run may be called from any thread; the destructor waits
// for every task handed over and for every thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace tarnex {

class THttpWorkerPool {
 public:
  THttpWorkerPool(std::size_t limit, std::chrono::milliseconds idleLifetime);
  ~THttpWorkerPool();
  THttpWorkerPool(const THttpWorkerPool&) = delete;
  THttpWorkerPool& operator=(const THttpWorkerPool&) = delete;

  // Runs the task (which must not raise) on an idle thread, else on a new
  // one while fewer than the limit run. False, and the task is dropped, when
  // no thread can be had.
  [[nodiscard]] bool Run(std::function<void()> task);

 private:
  void Work(std::list<std::thread>::iterator self);
  void JoinEnded();

  const std::size_t FLimit;
  const std::chrono::milliseconds FIdleLifetime;
  std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FAllEnded;
  // All guarded by FLock.
  std::deque<std::function<void()>> FTasks;
  std::list<std::thread> FThreads;  // running
  std::list<std::thread> FEnded;    // to be joined
  std::size_t FIdle = 0;
  bool FStopping = false;
};

}  // namespace tarnex
