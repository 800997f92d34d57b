#include "platform/event.h"

#include <chrono>

#include "platform/address_wait.h"

namespace tarnex::platform {
namespace {

constexpr std::uint32_t kSet = 1;
constexpr std::uint32_t kOneSleeper = 2;

// Tells the processor that this is a wait loop, which spares the sibling
// hardware thread and the memory bus.
inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

Event::Event(Mode mode, bool initiallySet) : mode_(mode), state_(initiallySet ? kSet : 0) {}

void Event::Set() {
  // Every access is sequentially consistent, so the waiter that takes the
  // signal also sees what the setter wrote before it, a skipped Set's too.
  if (state_.load() & kSet) return;
  const bool wakeAll = mode_ == Mode::ManualReset;
  const std::uint32_t before = state_.fetch_or(kSet);
  // After the signal is out, only the word's address is used: the woken
  // waiter may already have destroyed the event.
  if ((before & kSet) == 0 && before >= kOneSleeper) WakeWord(state_, wakeAll);
}

void Event::Reset() { state_.fetch_and(~kSet); }

bool Event::TryTake() {
  std::uint32_t seen = state_.load();
  while (seen & kSet) {
    if (mode_ == Mode::ManualReset || state_.compare_exchange_weak(seen, seen & ~kSet)) {
      return true;
    }
  }
  return false;
}

// A sleeper counts itself in before it looks at the word a last time: a Set
// that comes after that look sees it and wakes it, and one that came before
// it is seen by the look.
bool Event::WaitUpTo(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (TryTake()) return true;
    int left = -1;
    if (timeoutMs >= 0) {
      const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (rest.count() <= 0) return false;
      left = static_cast<int>(rest.count());
    }
    const std::uint32_t seen = state_.fetch_add(kOneSleeper) + kOneSleeper;
    if ((seen & kSet) == 0) WaitOnWord(state_, seen, left);
    state_.fetch_sub(kOneSleeper);
  }
}

bool Event::Poll(std::chrono::microseconds spin) {
  const auto until = std::chrono::steady_clock::now() + spin;
  do {
    for (int i = 0; i < 64; ++i) {
      if (TryTake()) return true;
      CpuRelax();
    }
  } while (std::chrono::steady_clock::now() < until);
  return TryTake();
}

void Event::Wait() { (void)WaitUpTo(-1); }

bool Event::WaitFor(int timeoutMs) {
  if (timeoutMs <= 0) return TryTake();
  return WaitUpTo(timeoutMs);
}

}  // namespace tarnex::platform
