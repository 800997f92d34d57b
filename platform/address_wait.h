// Sleeping on a word of memory: the primitive beneath platform::Event.
//
// Thread safety: any thread may wait on or wake any word at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace tarnex::platform {

// Sleeps while `word` holds `expected`, at most timeoutMs milliseconds (less
// than 0: no limit). May return early and for no reason; the caller looks
// at the word again.
void WaitOnWord(const std::atomic<std::uint32_t>& word, std::uint32_t expected, int timeoutMs);

// Wakes one or every thread sleeping on `word`. Reads nothing at that
// address, so it may be called after the word's owner has gone.
void WakeWord(const std::atomic<std::uint32_t>& word, bool all);

}  // namespace tarnex::platform
