#include "platform/process_limits.h"

namespace tarnex::platform {

// Windows sets no limit on a process's open handles that a server could
// raise.
void RaiseDescriptorLimit() {}

}  // namespace tarnex::platform
