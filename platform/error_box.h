// The system-modal error box that holds a thread until a person has read
// the text, which also goes to the debugger output. Where there is no one to
// show a box to (POSIX), the text goes to the debugger output (standard
// error) and the system log, and the call pauses about as long as a person
// takes to close a box.
//
// Thread safety: may be called from any thread; each call holds only its
// own caller.
#pragma once

#include <string>

namespace tarnex::platform {

// Shows the box with an OK button and waits until it is closed.
void ShowErrorBox(const std::string& title, const std::string& text);

}  // namespace tarnex::platform
