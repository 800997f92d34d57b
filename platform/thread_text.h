// A text kept per thread, for functions that hand their callers C strings
// that stay valid until the same thread's next call: the text of each
// thread lives until that thread sets another or ends.
//
// Unlike a thread_local std::string, it is safe in a library that is
// statically linked and loaded many times on Windows, where the C++
// run-time's destructors of thread_local objects corrupt the heap at thread
// exit; there it lives in fiber-local storage released by the system.
//
// Thread safety: Set from any thread at once; each thread sees only its own
// text. An object must outlive every thread that uses it; keep it alive for
// the whole process (never destroyed).
#pragma once

#include <cstdint>
#include <string>

namespace tarnex::platform {

class ThreadText {
 public:
  // Failure to get the system's per-thread slot raises std::system_error.
  ThreadText();
  ThreadText(const ThreadText&) = delete;
  ThreadText& operator=(const ThreadText&) = delete;

  // Keeps the text as the calling thread's, in place of its previous one,
  // and returns its zero-ended characters.
  const char* Set(std::string text);

 private:
  std::uintptr_t slot_ = 0;
};

}  // namespace tarnex::platform
