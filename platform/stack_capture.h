// Capture of the calling thread's return addresses, for exception reports.
// Safe from any thread; allocation-free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnex::platform {

// Stores up to `max` return addresses of the calling thread's stack, the
// caller of this function first, and returns how many were stored.
std::size_t CaptureReturnAddresses(std::uintptr_t* out, std::size_t max);

}  // namespace tarnex::platform
