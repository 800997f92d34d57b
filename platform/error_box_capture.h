// The recording side of ScopedErrorBoxCapture, for the platforms' error
// boxes. Internal to platform/. Safe from any thread.
#pragma once

#include <string>

namespace tarnex::platform {

// True, with the box recorded, while a capture lives: the box is then not
// to be shown.
bool CaptureErrorBox(const std::string& title, const std::string& text);

}  // namespace tarnex::platform
