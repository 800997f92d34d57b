// Preparing a server's listening socket for bind, where the systems differ:
// a restarted server must bind while connections of its last run linger,
// yet no other program may bind the same port alongside it.
#pragma once

#include <cstdint>
#include <string>

namespace tarnex::platform {

// Sets the address-reuse option that fits the system on an opened, not yet
// bound listening socket, given by its native handle (wide enough for any
// system's socket handle). Empty on success, else the failure's message.
std::string PrepareListenSocket(std::uintptr_t handle);

}  // namespace tarnex::platform
