// What a failed bind of a listening socket means, where the systems word it
// differently. Safe from any thread; keeps no state.
#pragma once

namespace tarnex::platform {

// True when the system's error code of a failed bind means that another
// socket holds the address and port: EADDRINUSE here; on Windows
// WSAEADDRINUSE, or WSAEACCES, which a bind gets when the holder took the
// port for its exclusive use.
bool BindRefusedForPortInUse(int systemCode);

}  // namespace tarnex::platform
