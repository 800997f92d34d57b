// Processor faults inside foreign code (the gateway library) as failures of
// the call that ran into them, not as the end of the process. The body run
// under the trap is left without C++ unwinding when it faults, so it must
// own nothing that needs releasing: a raw call into the library and plain
// values, no locks, no heap objects, no C++ objects with destructors.
//
// Thread safety: safe from any number of threads at once; each thread traps
// only the faults raised on itself. On POSIX the first call installs the
// process's fault handlers, once; on Windows each call guards its own frame
// and nothing is installed. A fault on a thread outside a trapped call is
// handed to the handler that was there before (by default the process ends
// with its usual report or core dump).
#pragma once

#include <string>

namespace tarnex::platform {

// Runs body(context) on the calling thread. A processor fault raised on this thread while
// body runs (POSIX: SIGSEGV, SIGBUS, SIGFPE, SIGILL; Windows: any structured exception that
// the body's own handlers leave unhandled, including one a library raises with
// RaiseException) ends body and returns false with a message in faultMessage; otherwise
// returns true and leaves faultMessage alone. POSIX abandons the body's frames as they are;
// Windows first has the system unwind them, as for an __except block, so that the library's
// own termination handlers run (no destructor of a frame GCC built runs). An exception that
// the library raises and handles itself is no fault. A fault outside such a call keeps the
// platform's default behaviour. Nested calls are allowed (the innermost traps). Safe from any
// number of threads at once.
//
// The message names the fault, the code address where it happened and the
// module that holds that address, where known; for a bad memory access also
// the address accessed, e.g. "Segmentation fault (SIGSEGV) at address
// 0x7F3A12C4B1E0 in module 'zorbixssl.dll'. Write of address 0x00000000".
// On Windows a library's exception with a text (kLibraryExceptionCode)
// gives that text alone, any other structured exception "External exception
// 0x" and its code.
// A C++ exception that body throws passes through unchanged. A signal sent
// by another thread or process (kill, raise) is no fault and is not trapped.
[[nodiscard]] bool RunTrapped(void (*body)(void* context), void* context,
                              std::string& faultMessage);

}  // namespace tarnex::platform
