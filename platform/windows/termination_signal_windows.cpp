// The console's control events (Ctrl+C, Ctrl+Break, the console closed)
// reach the handler on a thread the system starts; it calls the program's
// own function there, as the POSIX watch's thread does. A GUI program
// without a console gets none: its window's close request ends it.
#include <windows.h>

#include <atomic>
#include <system_error>

#include "platform/termination_signal.h"

namespace tarnex::platform {
namespace {

// The one watch of the process; the handler reads it.
std::atomic<std::function<void()>*> gOnRequest{nullptr};

BOOL WINAPI OnConsoleEvent(DWORD) {
  std::function<void()>* onRequest = gOnRequest.load();
  if (onRequest == nullptr) return FALSE;
  (*onRequest)();
  return TRUE;
}

}  // namespace

struct TerminationSignalWatch::Impl {
  std::function<void()> onRequest;
};

TerminationSignalWatch::TerminationSignalWatch(std::function<void()> onRequest)
    : impl_(std::make_unique<Impl>()) {
  impl_->onRequest = std::move(onRequest);
  gOnRequest.store(&impl_->onRequest);
  if (!SetConsoleCtrlHandler(OnConsoleEvent, TRUE)) {
    gOnRequest.store(nullptr);
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "SetConsoleCtrlHandler");
  }
}

TerminationSignalWatch::~TerminationSignalWatch() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  gOnRequest.store(nullptr);
}

// Windows has no signal for a broken pipe: the write fails with an error.
void IgnoreBrokenPipes() {}

}  // namespace tarnex::platform
