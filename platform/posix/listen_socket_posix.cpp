#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/listen_socket.h"

namespace tarnex::platform {

std::string PrepareListenSocket(std::uintptr_t handle) {
  // Here reuse lets a bind pass beside connections in TIME_WAIT only, not
  // beside another listener.
  const int on = 1;
  if (::setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
    return std::strerror(errno);
  }
  return {};
}

}  // namespace tarnex::platform
