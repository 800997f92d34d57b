#include "platform/descriptor_limit_test_helper.h"

namespace tarnex::platform {

// Windows has no per-process limit on open handles that a test could lower:
// the process keeps its own bounds, and a test that needs the limit is one
// of the POSIX behaviour.
ScopedDescriptorLimit::ScopedDescriptorLimit(std::uint64_t limit) : former_(limit) {}
ScopedDescriptorLimit::~ScopedDescriptorLimit() = default;

}  // namespace tarnex::platform
