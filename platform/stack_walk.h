// Frame records of the calling thread's stack, for exception reports. A
// frame record is the pair of machine words that a function keeps at its
// frame pointer: the address of its caller's frame record, then the return
// address into the caller. The build keeps frame pointers, so our own
// functions always have one.
//
// Thread safety: every function may be called from any thread at once; none
// takes a lock, allocates or installs a signal handler.
#pragma once

#include <cstdint>

namespace tarnex::platform {

struct FrameRecord {
  std::uintptr_t caller = 0;         // address of the caller's frame record
  std::uintptr_t returnAddress = 0;  // return address into the caller
};

// The address of the frame record of the function that calls this one.
std::uintptr_t CurrentFrameRecord();

// Reads the two words of the frame record at `at` into `out` and returns
// true. Returns false, without a fault, when either word cannot be read (a
// bad or stale address); `out` is then unchanged.
bool ReadFrameRecord(std::uintptr_t at, FrameRecord& out);

}  // namespace tarnex::platform
