// The application object and its message loop: the main thread runs the
// loop of the program's main window (platform/main_window.h) until it takes
// a close request, and other threads send or post close requests to it.
//
// Thread safety: created, run (once) and destroyed on the main thread, which
// also sets the caption; PostClose and SendClose from any thread at any time,
// before, during or after Run.
#pragma once

#include <string>

#include "platform/main_window.h"

namespace tarnex {

class TApplication {
 public:
  // The main window's caption.
  void SetCaption(const std::string& caption) { FWindow.SetCaption(caption); }

  // Runs the loop in the calling thread until a close request is taken
  // (also one that came before Run); from then on the application is ending.
  void Run() { FWindow.Run(); }

  // Posts a close request and returns at once.
  void PostClose() { FWindow.PostClose(); }

  // Sends a close request and returns once the loop has taken a close
  // request; at once when the application is ending already, so that a
  // sender never waits for a main thread that has left the loop.
  void SendClose() { FWindow.SendClose(); }

  // True once the loop has taken a close request.
  bool Ending() const { return FWindow.Ending(); }

 private:
  platform::MainWindow FWindow;
};

}  // namespace tarnex
