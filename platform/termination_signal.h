// The requests from outside to end the process (SIGTERM and SIGINT here; the
// console's close events on Windows), turned into calls of the program's own.
//
// Thread safety: one watch per process at a time, created and destroyed on
// the main thread before any other thread of the program starts and after
// they have ended; the callback runs on the watch's own thread.
#pragma once

#include <functional>
#include <memory>

namespace tarnex::platform {

class TerminationSignalWatch {
 public:
  // From now on each termination request calls `onRequest` instead of
  // ending the process. Failure to get the system's resources raises
  // std::system_error.
  explicit TerminationSignalWatch(std::function<void()> onRequest);
  // Restores the system's handling; a request still pending is handled by it.
  ~TerminationSignalWatch();
  TerminationSignalWatch(const TerminationSignalWatch&) = delete;
  TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A write to a pipe or socket whose reader is gone (a host that closed the
// driver's standard error, a client that left) fails with an error instead of
// ending the process. Call once at start, before any other thread starts.
void IgnoreBrokenPipes();

}  // namespace tarnex::platform
