#include <errno.h>

#include <chrono>
#include <thread>

#include "platform/error_box.h"
#include "platform/error_box_capture.h"
#include "platform/system_log.h"

namespace tarnex::platform {

namespace {
// About as long as a person takes to read a short text and press OK.
constexpr std::chrono::milliseconds kBoxPause{3000};
}  // namespace

void ShowErrorBox(const std::string& title, const std::string& text) {
  if (CaptureErrorBox(title, text)) return;
  WriteDebugOutput(title + ": " + text);
  WriteSystemLogError(program_invocation_short_name, text);
  std::this_thread::sleep_for(kBoxPause);
}

}  // namespace tarnex::platform
