/*
 * Counts Winsock's address-in-use and access-denied codes alike as a taken port.
 */
#include <winsock2.h>

#include "platform/bind_error.h"

namespace tarnex::platform {

bool BindRefusedForPortInUse(int systemCode) {
  return systemCode == WSAEADDRINUSE || systemCode == WSAEACCES;
}

}  // namespace tarnex::platform
