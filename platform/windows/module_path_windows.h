// The full path of a loaded module, for the files of platform/windows that
// need it. Internal to platform/windows. Safe from any thread.
#pragma once

#include <windows.h>

#include <string>

namespace tarnex::platform::windows {

// The module's file path, uncut however long; empty when the handle is not
// that of a loaded module (the program's own for null).
std::string ModulePath(HMODULE module);

}  // namespace tarnex::platform::windows
