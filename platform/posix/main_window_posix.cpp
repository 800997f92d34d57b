/*
 * Carries a close request from any thread to the main thread, which sits in Run until one arrives.
 * PostClose leaves the request and returns, while SendClose also waits until Run has taken it up.
 * Both flags only ever go from false to true, so a request made before Run is not lost: Run then
 * returns at once.
 */
#include <condition_variable>
#include <mutex>

#include "platform/main_window.h"
#include "platform/system_log.h"

namespace tarnex::platform {

struct MainWindow::Impl {
  mutable std::mutex lock;
  std::condition_variable changed;
  std::string caption;          // main thread only
  bool closeRequested = false;  // guarded by lock
  bool ending = false;          // guarded by lock
};

MainWindow::MainWindow() : impl_(std::make_unique<Impl>()) {}
MainWindow::~MainWindow() = default;

void MainWindow::SetCaption(const std::string& caption) { impl_->caption = caption; }
std::string MainWindow::Caption() const { return impl_->caption; }

void MainWindow::Run() {
  std::unique_lock<std::mutex> lock(impl_->lock);
  impl_->changed.wait(lock, [this] { return impl_->closeRequested; });
  impl_->ending = true;
  impl_->changed.notify_all();
}

void MainWindow::PostClose() {
  std::lock_guard<std::mutex> lock(impl_->lock);
  impl_->closeRequested = true;
  // Run and SendClose wait on the same condition variable for different flags, so everyone is
  // woken and checks their own.
  impl_->changed.notify_all();
}

void MainWindow::SendClose() {
  std::unique_lock<std::mutex> lock(impl_->lock);
  impl_->closeRequested = true;
  impl_->changed.notify_all();
  // Only Run sets this flag, so a call on the thread that is yet to enter Run would never return.
  impl_->changed.wait(lock, [this] { return impl_->ending; });
}

bool MainWindow::Ending() const {
  std::lock_guard<std::mutex> lock(impl_->lock);
  return impl_->ending;
}

void ShowStartFailure(const std::string& title, const std::string& text) {
  WriteDebugOutput(title + ": " + text);
  WriteSystemLogError(title, text);
}

}  // namespace tarnex::platform
