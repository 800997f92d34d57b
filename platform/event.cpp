#include "platform/event.h"

#include <chrono>

namespace tarnex::platform {

Event::Event(Mode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void Event::Set() {
  // A set event stays set until a waiter consumes it, so a second Set changes
  // nothing. Every access is sequentially consistent, so the waiter that
  // consumes the signal after a skipped Set also sees what that setter wrote
  // before it.
  if (set_.load()) return;
  // Notified under the mutex: a waiter that owns the event may destroy it
  // as soon as its wait returns.
  std::lock_guard<std::mutex> lock(mutex_);
  set_.store(true);
  if (mode_ == Mode::AutoReset) {
    cv_.notify_one();
  } else {
    cv_.notify_all();
  }
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_.store(false);
}

void Event::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return set_.load(); });
  if (mode_ == Mode::AutoReset) set_.store(false);
}

bool Event::WaitFor(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  const bool signalled =
      cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                   [this] { return set_.load(); });
  if (signalled && mode_ == Mode::AutoReset) set_.store(false);
  return signalled;
}

}  // namespace tarnex::platform
