#include <windows.h>

#include "platform/stack_walk.h"

namespace tarnex::platform {

// Not inlined: its own frame record must exist for the caller's to be found.
[[gnu::noinline]] std::uintptr_t CurrentFrameRecord() {
  return *static_cast<const std::uintptr_t*>(__builtin_frame_address(0));
}

// The system copies the words itself and fails for memory that is not
// readable, so a bad address never raises an exception in this process.
bool ReadFrameRecord(std::uintptr_t at, FrameRecord& out) {
  std::uintptr_t words[2];
  SIZE_T read = 0;
  const DWORD saved = GetLastError();
  const bool ok = ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(at), words,
                                    sizeof words, &read) &&
                  read == sizeof words;
  SetLastError(saved);
  if (ok) out = {words[0], words[1]};
  return ok;
}

}  // namespace tarnex::platform
