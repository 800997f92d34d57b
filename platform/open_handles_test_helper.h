// Test hook for servers that must give back what their threads held: the
// number of descriptors (Windows: handles) the process has open now. Not
// for production code.
#pragma once

#include <cstddef>

namespace tarnex::platform {

[[nodiscard]] std::size_t OpenHandleCount();

}  // namespace tarnex::platform
