/*
 * Collects return addresses from the calling thread's stack, nearest caller first.
 */
#include <execinfo.h>

#include "platform/stack_capture.h"

namespace tarnex::platform {

std::size_t CaptureReturnAddresses(std::uintptr_t* out, std::size_t max) {
  constexpr int kLimit = 64;
  void* frames[kLimit + 1];
  // One more than wanted, as frame 0 is dropped: a max of 10 asks for 11 and stores at most 10;
  // 100 is cut to 64.
  int want = static_cast<int>(max < kLimit ? max : kLimit) + 1;
  int n = backtrace(frames, want);
  // Frame 0 is this function itself.
  std::size_t stored = 0;
  for (int i = 1; i < n; ++i) out[stored++] = reinterpret_cast<std::uintptr_t>(frames[i]);
  return stored;
}

}  // namespace tarnex::platform
