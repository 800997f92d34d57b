// The application object and its message loop, in place of a window
// system's: the main thread runs the loop until it takes a close request,
// and other threads send or post close requests to it.
//
// Thread safety: Run on the main thread only, once; PostClose and SendClose
// from any thread at any time, before, during or after Run.
#pragma once

#include <condition_variable>
#include <mutex>

namespace tarnex {

class TApplication {
 public:
  // Runs the loop in the calling thread until a close request is taken
  // (also one that came before Run); from then on the application is ending.
  void Run();

  // Posts a close request and returns at once.
  void PostClose();

  // Sends a close request and returns once the loop has taken a close
  // request; at once when the application is ending already, so that a
  // sender never waits for a main thread that has left the loop.
  void SendClose();

  // True once the loop has taken a close request.
  bool Ending() const;

 private:
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  bool FCloseRequested = false;  // guarded by FLock
  bool FEnding = false;          // guarded by FLock
};

}  // namespace tarnex
