// An event that threads of this process wait for: auto-reset (each satisfied
// wait consumes the signal and releases one waiter) or manual-reset (stays
// set until Reset and releases every waiter).
//
// Thread safety: every operation may be called from any thread at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tarnex::platform {

class Event {
 public:
  enum class Mode { AutoReset, ManualReset };

  Event(Mode mode, bool initiallySet);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Signals the event; cheap when it is already set.
  void Set();
  // Clears the signal.
  void Reset();
  // Waits without a time limit until the event is set.
  void Wait();
  // Waits at most timeoutMs milliseconds (0: only looks). True when the event
  // was set within the time; false on time-out.
  [[nodiscard]] bool WaitFor(int timeoutMs);

 private:
  const Mode mode_;
  std::mutex mutex_;
  std::condition_variable cv_;
  // Written under mutex_; read without it only by Set, to skip a set event.
  std::atomic<bool> set_;
};

}  // namespace tarnex::platform
