// The hidden main window. A close request, however it comes (our own
// PostClose and SendClose, or a host's WM_CLOSE), marks the window ending
// and destroys it; its destruction ends the loop.
//
// Where the system gives no window (Wine without a display, when no
// graphics driver is set), the loop runs on the thread's own queue: close
// requests are thread messages, and only this process can send them.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <system_error>

#include "platform/error_box_capture.h"
#include "platform/main_window.h"
#include "platform/system_log.h"

namespace tarnex::platform {
namespace {

// The class name of the form that hosts look for with FindWindow.
constexpr char kClassName[] = "TMainForm";
// The form's caption until the program sets its own.
constexpr char kInitialCaption[] = "MainForm";
// How long a sender waits in one go before it looks whether the loop has
// ended without taking its request.
constexpr UINT kSendSliceMs = 50;

}  // namespace

struct MainWindow::Impl {
  // Cleared on the main thread when the window is destroyed; read by senders.
  std::atomic<HWND> window{nullptr};
  bool windowless = false;
  DWORD thread = GetCurrentThreadId();
  std::string caption = kInitialCaption;
  std::atomic<bool> ending{false};
  // Set with `ending`, for senders to a window-less loop.
  HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ~Impl() {
    if (ended != nullptr) CloseHandle(ended);
  }
  void MarkEnding() {
    ending.store(true);
    SetEvent(ended);
  }
};

namespace {

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* impl = reinterpret_cast<MainWindow::Impl*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_CLOSE:
      if (impl != nullptr) impl->MarkEnding();
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (impl != nullptr) impl->window.store(nullptr);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void RegisterClassOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);
  });
}

}  // namespace

MainWindow::MainWindow() : impl_(std::make_unique<Impl>()) {
  if (impl_->ended == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEventA");
  }
  // Gives the thread its message queue, so that thread messages reach it
  // from now on.
  MSG none;
  PeekMessageA(&none, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  RegisterClassOnce();
  const HWND window = CreateWindowExA(0, kClassName, kInitialCaption, WS_OVERLAPPEDWINDOW,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (window == nullptr) {
    impl_->windowless = true;
    return;
  }
  impl_->window.store(window);
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(impl_.get()));
  // Created without WS_VISIBLE, it is never seen; hidden all the same, as
  // the form hides itself on activation.
  ShowWindow(window, SW_HIDE);
}

MainWindow::~MainWindow() {
  const HWND window = impl_->window.load();
  if (window == nullptr) return;
  SetWindowLongPtrA(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  // The quit that the destruction posted belongs to no loop of ours.
  MSG quit;
  PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

void MainWindow::SetCaption(const std::string& caption) {
  impl_->caption = caption;
  if (const HWND window = impl_->window.load(); window != nullptr) {
    SetWindowTextA(window, caption.c_str());
  }
}

std::string MainWindow::Caption() const { return impl_->caption; }

void MainWindow::Run() {
  // The window's destruction posts the quit, also when it came in a modal
  // loop before this one (an error box's), which passes the quit on.
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (message.hwnd == nullptr && message.message == WM_CLOSE) {
      impl_->MarkEnding();
      return;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void MainWindow::PostClose() {
  if (impl_->ending.load()) return;
  if (impl_->windowless) {
    PostThreadMessageA(impl_->thread, WM_CLOSE, 0, 0);
  } else {
    PostMessageA(impl_->window.load(), WM_CLOSE, 0, 0);
  }
}

void MainWindow::SendClose() {
  if (impl_->windowless) {
    if (impl_->ending.load()) return;
    PostThreadMessageA(impl_->thread, WM_CLOSE, 0, 0);
    WaitForSingleObject(impl_->ended, INFINITE);
    return;
  }
  // A window that ends while the request waits in its queue never takes it.
  while (!impl_->ending.load()) {
    DWORD_PTR result = 0;
    if (SendMessageTimeoutA(impl_->window.load(), WM_CLOSE, 0, 0, SMTO_NORMAL, kSendSliceMs,
                            &result) != 0) {
      return;
    }
    if (GetLastError() != ERROR_TIMEOUT) return;
  }
}

bool MainWindow::Ending() const { return impl_->ending.load(); }

void ShowStartFailure(const std::string& title, const std::string& text) {
  WriteDebugOutput(title + ": " + text);
  if (CaptureErrorBox(title, text)) return;
  MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace tarnex::platform
