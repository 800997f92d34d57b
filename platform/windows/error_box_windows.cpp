#include <windows.h>

#include "platform/error_box.h"
#include "platform/error_box_capture.h"
#include "platform/system_log.h"

namespace tarnex::platform {

// No owner window: the box is system-modal and holds only this thread.
void ShowErrorBox(const std::string& title, const std::string& text) {
  if (CaptureErrorBox(title, text)) return;
  WriteDebugOutput(text);
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_SYSTEMMODAL | MB_ICONERROR);
}

}  // namespace tarnex::platform
