/*
 * Takes EADDRINUSE alone as the sign of a port in use.
 */
#include <cerrno>

#include "platform/bind_error.h"

namespace tarnex::platform {

bool BindRefusedForPortInUse(int systemCode) { return systemCode == EADDRINUSE; }

}  // namespace tarnex::platform
