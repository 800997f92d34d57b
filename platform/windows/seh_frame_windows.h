// Frame-based structured exception handling for code that GCC builds, which
// has no __try: a frame on the caller's stack with a handler of its own, as
// an __except or __finally block of another compiler makes one. The
// system's exception dispatch reaches that handler only after every handler
// of the frames below it declined the exception. Internal to
// platform/windows and to the Windows sources of the gateway simulator.
//
// Thread safety: every function works on the calling thread's stack alone
// and may run on any number of threads at once; none takes a lock or
// allocates.
#pragma once

#include <windows.h>

namespace tarnex::platform::windows {

// Decides, for an exception that no handler below the frame took, whether
// the frame takes it; `data` is the caller's. Runs on the raising thread
// during the exception's dispatch, the raiser's frames still in place.
using SehFilter = bool (*)(const EXCEPTION_RECORD& record, void* data);

// Runs body(context) in a frame of its own and returns true when it
// returns. A structured exception raised inside that no handler below
// takes and `filter` accepts is taken, as an __except block takes it: the
// system unwinds the frames in between, so that their termination handlers
// run, and the call returns false. An exception that `filter` declines
// goes on past the frame untouched.
[[nodiscard]] bool TryExcept(void (*body)(void* context), void* context, SehFilter filter,
                             void* data);

// Runs body(context) in a frame whose termination handler is
// cleanup(data), as a __finally block: it runs when body returns, and when
// a structured exception taken above unwinds the frame, before the taker
// goes on.
void TryFinally(void (*body)(void* context), void* context, void (*cleanup)(void* data),
                void* data);

}  // namespace tarnex::platform::windows
