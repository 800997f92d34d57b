/*
 * Looks up a top-level window by class and caption, to report whether it exists or to post it a
 * close without waiting for the outcome.
 */
#include <windows.h>

#include "platform/main_window_test_helper.h"

namespace tarnex::platform {

bool PostCloseToMainWindow(const std::string& caption) {
  const HWND window = FindWindowA("TMainForm", caption.c_str());
  return window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0) != 0;
}

bool MainWindowExists(const std::string& caption) {
  return FindWindowA("TMainForm", caption.c_str()) != nullptr;
}

}  // namespace tarnex::platform
