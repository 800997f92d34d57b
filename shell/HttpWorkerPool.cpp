/*
 * Hands tasks to parked threads through one queue and starts a new thread only when the parked
 * ones are already spoken for. Each thread loops in Work, and on leaving moves its own handle to a
 * second list, which the next Run or the destructor joins. One lock guards the lists, the queue
 * and the idle count, but tasks run outside it.
 */
#include "shell/HttpWorkerPool.h"

#include <exception>
#include <iterator>

namespace tarnex {

THttpWorkerPool::THttpWorkerPool(std::size_t limit, std::chrono::milliseconds idleLifetime)
    : FLimit(limit), FIdleLifetime(idleLifetime) {}

THttpWorkerPool::~THttpWorkerPool() {
  std::unique_lock<std::mutex> lock(FLock);
  FStopping = true;
  FWake.notify_all();
  // Each thread moves itself to FEnded as it ends, the queue done.
  FAllEnded.wait(lock, [this] { return FThreads.empty(); });
  lock.unlock();
  JoinEnded();
}

bool THttpWorkerPool::Run(std::function<void()> task) {
  JoinEnded();
  std::unique_lock<std::mutex> lock(FLock);
  // A woken thread stays counted in FIdle until it has the lock again, so the queue length is set
  // against it: with 2 idle and 2 queued, a third task needs a new thread.
  if (FIdle > FTasks.size()) {
    FTasks.push_back(std::move(task));
    lock.unlock();
    FWake.notify_one();
    return true;
  }
  if (FThreads.size() >= FLimit) return false;
  bool queued = false;
  try {
    FTasks.push_back(std::move(task));
    queued = true;
    FThreads.emplace_back();
    const auto self = std::prev(FThreads.end());
    // Started under the lock, which the thread takes first.
    *self = std::thread([this, self] { Work(self); });
  } catch (const std::exception&) {
    // Out of threads or memory.
    if (!FThreads.empty() && !FThreads.back().joinable()) FThreads.pop_back();
    if (queued) FTasks.pop_back();
    return false;
  }
  return true;
}

void THttpWorkerPool::Work(std::list<std::thread>::iterator self) {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    if (FTasks.empty()) {
      ++FIdle;
      const bool woken =
          FWake.wait_for(lock, FIdleLifetime, [this] { return !FTasks.empty() || FStopping; });
      --FIdle;
      if (!woken || FTasks.empty()) break;
    }
    std::function<void()> task = std::move(FTasks.front());
    FTasks.pop_front();
    lock.unlock();
    task();
    // Destroys what the task captured while the lock is still free, so those destructors cannot
    // block the pool.
    task = nullptr;
    lock.lock();
  }
  FEnded.splice(FEnded.end(), FThreads, self);
  if (FThreads.empty()) FAllEnded.notify_all();
}

void THttpWorkerPool::JoinEnded() {
  std::list<std::thread> ended;
  {
    std::lock_guard<std::mutex> lock(FLock);
    ended.swap(FEnded);
  }
  for (std::thread& thread : ended) thread.join();
}

}  // namespace tarnex
