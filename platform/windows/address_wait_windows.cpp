#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/address_wait.h"

namespace tarnex::platform {
namespace {

// Words share a few sleeping places by their address. A sleeper looks at its
// word under its place's lock, and a waker changes the word before it takes
// that lock, so no wake falls between the look and the sleep. (WaitOnAddress
// would need Windows 8.)
struct SleepingPlace {
  std::mutex lock;
  std::condition_variable wake;
};

constexpr std::size_t kPlaces = 16;

SleepingPlace& PlaceOf(const void* word) {
  // Never destroyed: a thread may still wake a word while the process ends.
  static SleepingPlace* const places = new SleepingPlace[kPlaces];
  return places[(reinterpret_cast<std::uintptr_t>(word) / alignof(std::uint32_t)) % kPlaces];
}

}  // namespace

void WaitOnWord(const std::atomic<std::uint32_t>& word, std::uint32_t expected, int timeoutMs) {
  SleepingPlace& place = PlaceOf(&word);
  std::unique_lock<std::mutex> lock(place.lock);
  if (word.load() != expected) return;
  if (timeoutMs < 0) {
    place.wake.wait(lock);
  } else {
    place.wake.wait_for(lock, std::chrono::milliseconds(timeoutMs));
  }
}

// Every sleeper of the place wakes, whatever its word: those of other words
// look again and sleep on.
void WakeWord(const std::atomic<std::uint32_t>& word, bool /*all*/) {
  SleepingPlace& place = PlaceOf(&word);
  { std::lock_guard<std::mutex> lock(place.lock); }
  place.wake.notify_all();
}

}  // namespace tarnex::platform
