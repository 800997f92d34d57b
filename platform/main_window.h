// The program's main window and the message loop of the main thread.
//
// On Windows this is a hidden top-level window of the class "TMainForm":
// its caption lets a host find the driver, and a WM_CLOSE that anyone sends
// or posts to it ends the loop. Without a window system (POSIX) there is no
// window: the loop waits for the close requests of this process, and the
// caption is kept only as a value.
//
// Thread safety: created, run (once) and destroyed on one thread, the main
// thread, which also sets the caption; PostClose, SendClose and Ending from
// any thread at any time, before, during or after Run.
#pragma once

#include <memory>
#include <string>

namespace tarnex::platform {

class MainWindow {
 public:
  struct Impl;

  // Failure to get the system's window raises std::system_error.
  MainWindow();
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void SetCaption(const std::string& caption);
  std::string Caption() const;

  // Runs the loop in the calling thread until a close request is taken
  // (also one that came before Run); from then on the window is ending.
  void Run();

  // Posts a close request and returns at once.
  void PostClose();

  // Sends a close request and returns once the loop has taken a close
  // request; at once when the window is ending already, so that a sender
  // never waits for a main thread that has left the loop.
  void SendClose();

  // True once the loop has taken a close request.
  bool Ending() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// The box in which the program reports a failure of its start (a port in
// use): an error box with an OK button on Windows, which holds the main
// thread until it is closed. The text also goes to the debugger output as
// "<title>: <text>" (standard error here, where there is no box: here it goes
// to the system log too, and the call returns at once).
void ShowStartFailure(const std::string& title, const std::string& text);

}  // namespace tarnex::platform
