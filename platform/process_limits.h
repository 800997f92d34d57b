// The process's own limits that a server may outgrow.
#pragma once

namespace tarnex::platform {

// Raises the soft limit on open descriptors to the hard limit, so that only
// a server's own bound on connections limits it. No effect where the system
// has no such limit, or when it cannot be raised.
void RaiseDescriptorLimit();

}  // namespace tarnex::platform
