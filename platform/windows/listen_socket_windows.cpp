#include <winsock2.h>
// winsock2.h before windows.h, which would bring the old winsock.h.
#include <windows.h>

#include <system_error>

#include "platform/listen_socket.h"

namespace tarnex::platform {

// SO_EXCLUSIVEADDRUSE, never SO_REUSEADDR: on Windows the latter lets another
// program bind a port in use and take its connections. Windows lets a
// restarted server bind while connections of its last run linger anyway.
std::string PrepareListenSocket(std::uintptr_t handle) {
  const BOOL on = TRUE;
  if (setsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                 reinterpret_cast<const char*>(&on), sizeof on) != 0) {
    return "setsockopt(SO_EXCLUSIVEADDRUSE): " + std::system_category().message(WSAGetLastError());
  }
  return {};
}

}  // namespace tarnex::platform
