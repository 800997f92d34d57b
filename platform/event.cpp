#include "platform/event.h"

#include <chrono>

namespace tarnex::platform {

Event::Event(Mode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void Event::Set() {
  // A set event stays set until a waiter consumes it, and the consumer
  // clears it under the mutex after the setter's earlier writes became
  // visible to it, so a second Set would change nothing.
  if (set_.load(std::memory_order_acquire)) return;
  // Notified under the mutex: a waiter that owns the event may destroy it
  // as soon as its wait returns.
  std::lock_guard<std::mutex> lock(mutex_);
  set_.store(true, std::memory_order_release);
  if (mode_ == Mode::AutoReset) {
    cv_.notify_one();
  } else {
    cv_.notify_all();
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_.store(false, std::memory_order_release);
}

void Event::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return set_.load(std::memory_order_relaxed); });
  if (mode_ == Mode::AutoReset) set_.store(false, std::memory_order_release);
}

bool Event::WaitFor(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool signalled =
      cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                   [this] { return set_.load(std::memory_order_relaxed); });
  if (signalled && mode_ == Mode::AutoReset) set_.store(false, std::memory_order_release);
  return signalled;
}

}  // namespace tarnex::platform
