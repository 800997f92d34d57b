// Exception reports for the traps: one entry per failure, appended to the
// report file beside the program file ("<program>.stk"; at 20 MiB it becomes
// the one older generation "<program>.tx1"). An entry holds a header (time,
// the exception's class and message, the trap's context text), the
// failure's code address and a walk up the chain of frame records, each
// code address shown as its offset in its module and the module's path.
// When the report file cannot be written, one line goes to the debugger
// output and to the system log instead.
//
// Thread safety: every function may be called from any thread. Reports are
// serialised by one process-wide lock held for the whole report; a caller
// may hold its own locks, and no other lock of the driver is taken while
// this one is held.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace tarnex {

// A report file of at least this size is moved to the older generation
// before the next entry.
inline constexpr std::int64_t MaxStkFileSize = 20971520;

// Appends one entry: the walk starts at the frame record `Frame` (0: the
// report's own frame); `Address` is the failure's code address (0: no
// address line); `E` the exception (null: a header without class and
// message); `Context` the trap's text, written as its bytes. Never fails:
// when the report file cannot be opened, created or moved aside, the line
// "StackDump [<program>] [<time>] [EXC:<class>:<message>] <Context>" about
// that failure goes to the debugger output and the system log; a failure
// while the entry is written ends only the part being written.
void DumpStack(std::uintptr_t Frame, std::uintptr_t Address, const std::exception* E,
               std::string_view Context) noexcept;

// The report of a trap that caught `E`. Our own exceptions (tarnex::Exception)
// bring the frames and the code address of the place that raised them; any
// other exception is walked from the trap itself, without an address line.
void DumpStack(const std::exception& E, std::string_view Context) noexcept;

// The report of a trap that caught a failure without an exception object:
// walked from the trap itself, no address line, no class or message.
void DumpStack(std::string_view Context) noexcept;

// Points the reports at the files that belong to another program file path:
// that path with ".stk" (and ".tx1"), and its file name as the source of the
// fallback line. The reports start with the running program's path. Meant
// for tests and for hosts that keep their reports elsewhere.
void SetStkProgramPath(const std::string& ProgramPath);

}  // namespace tarnex
