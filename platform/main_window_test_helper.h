// Test hook for the main window: what a host does to end the driver by its
// window. Not for production code. Windows only (the other platforms have
// no window to find).
#pragma once

#include <string>

namespace tarnex::platform {

// Finds the top-level window of the main window's class with the caption,
// in any process of the session, and posts WM_CLOSE to it. False when there
// is no such window.
bool PostCloseToMainWindow(const std::string& caption);

// True when such a window exists; false also where the system gives no
// windows at all (Wine without a display), so that no host could find one.
bool MainWindowExists(const std::string& caption);

}  // namespace tarnex::platform
