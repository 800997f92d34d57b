// An event that threads of this process wait for: auto-reset (each satisfied
// wait consumes the signal and releases one waiter) or manual-reset (stays
// set until Reset and releases every waiter).
//
// Thread safety: every operation may be called from any thread at once. A
// waiter that owns the event may destroy it as soon as its wait returns,
// even while the Set that released it is still returning.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tarnex::platform {

class Event {
 public:
  enum class Mode { AutoReset, ManualReset };

  Event(Mode mode, bool initiallySet);
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Signals the event. Takes no lock, and makes a system call only when a
  // thread sleeps on the event.
  void Set();
  // Clears the signal.
  void Reset();
  // Waits without a time limit until the event is set.
  void Wait();
  // Waits at most timeoutMs milliseconds (0: only looks). True when the event
  // was set within the time; false on time-out.
  [[nodiscard]] bool WaitFor(int timeoutMs);
  // Looks for the signal again and again for at most `spin`, without
  // sleeping: a Set meanwhile costs its setter no system call. True when the
  // event was set within the time (and, auto-reset, is consumed).
  [[nodiscard]] bool Poll(std::chrono::microseconds spin);

 private:
  bool TryTake();
  bool WaitUpTo(int timeoutMs);

  const Mode mode_;
  // Bit 0: set. The bits above: how many threads are about to sleep or
  // sleep on the word, so that Set knows whether to wake anyone.
  std::atomic<std::uint32_t> state_;
};

}  // namespace tarnex::platform
