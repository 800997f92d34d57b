// The system's own error channels, for failures that the program's files
// cannot take: the system log (the event log on Windows, syslog here) and
// the debugger output (standard error here). Their texts, and the source's
// name, are in the system's ANSI code page. Safe from any thread.
#pragma once

#include <string>

namespace tarnex::platform {

// Writes one error entry to the system log, with the program's name as its
// source. Failures are ignored: there is nowhere left to report them.
void WriteSystemLogError(const std::string& source, const std::string& line);

// Writes the text to the debugger output, followed by a line break.
void WriteDebugOutput(const std::string& text);

}  // namespace tarnex::platform
