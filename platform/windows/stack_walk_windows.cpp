// The 32-bit walk: a frame record is where the frame pointer points, the
// saved frame pointer of the caller and then the return address.
#if defined(__i386__)
#include "platform/stack_walk.h"
#include "platform/windows/memory_read_windows.h"

namespace tarnex::platform {

// Not inlined: its own frame record must exist for the caller's to be found.
[[gnu::noinline]] std::uintptr_t CurrentFrameRecord() {
  return *static_cast<const std::uintptr_t*>(__builtin_frame_address(0));
}

bool ReadFrameRecord(std::uintptr_t at, FrameRecord& out) {
  std::uintptr_t words[2];
  if (!windows::ReadWithoutFault(at, words, sizeof words)) return false;
  out = {words[0], words[1]};
  return true;
}

}  // namespace tarnex::platform
#endif
