// Frame records of the calling thread's stack, for exception reports. A
// frame record stands for one active function: a pair of machine words on
// the stack whose second is the return address into the function's caller,
// and from which the caller's own record is found. Where frame pointers
// chain (POSIX, 32-bit Windows) it is the pair at the frame pointer, whose
// first word is the caller's record. On 64-bit Windows the frame pointer
// may point anywhere in its frame, so the record is the pair just below the
// function's frame base (the frame pointer it saved, then the return
// address) and the caller's record is found through the system's unwind
// data. The build keeps frame pointers, so our own functions always have
// one.
//
// Thread safety: every function may be called from any thread at once; none
// takes a lock of this program's, allocates or installs a signal handler.
#pragma once

#include <cstdint>

namespace tarnex::platform {

struct FrameRecord {
  std::uintptr_t caller = 0;         // address of the caller's frame record
  std::uintptr_t returnAddress = 0;  // return address into the caller
};

// The address of the frame record of the function that calls this one.
std::uintptr_t CurrentFrameRecord();

// Reads the frame record at `at` into `out` and returns true. Returns
// false, without a fault, when either of its words cannot be read (a bad or
// stale address); `out` is then unchanged. For words that are no real
// function's record the caller link is a guess that need not climb: a walk
// checks it.
bool ReadFrameRecord(std::uintptr_t at, FrameRecord& out);

}  // namespace tarnex::platform
