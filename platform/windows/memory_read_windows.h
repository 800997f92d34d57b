// Reading memory that may not be readable, for the files of platform/windows
// that look at stacks. Internal to platform/windows. Safe from any thread;
// takes no lock and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnex::platform::windows {

// Copies `size` bytes at `at` into `out` and returns true; returns false,
// without a fault and with the thread's last error unchanged, when any of
// them cannot be read.
bool ReadWithoutFault(std::uintptr_t at, void* out, std::size_t size);

}  // namespace tarnex::platform::windows
