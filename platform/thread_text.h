// A text kept per thread: for functions that hand their callers C strings
// that stay valid until the same thread's next call, and for buffers that a
// thread reuses. The text of each thread lives until the thread ends.
//
// In place of a thread_local std::string: with MinGW's static run-time the
// destructors of thread_local objects run at thread exit after the storage
// they live in may have been freed, which corrupts the heap (in a program,
// and more often in a DLL loaded many times). Here the system releases the
// texts (fiber-local storage on Windows).
//
// Thread safety: Get and Set from any thread at once; each thread sees only its own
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

  // The calling thread's text, empty at the thread's first call.
  std::string& Get();

  // Keeps the text as the calling thread's, in place of its previous one,
  // and returns its zero-ended characters.
  const char* Set(std::string text) {
    std::string& mine = Get();
    mine = std::move(text);
    return mine.c_str();
  }

 private:
  std::uintptr_t slot_ = 0;
};

}  // namespace tarnex::platform
