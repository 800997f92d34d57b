// SIGTERM and SIGINT are blocked in the creating thread, and so in every
// thread started after it, and taken by sigwait() on the watch's thread. The
// destructor wakes that thread with a SIGTERM of its own, sent to the thread.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/termination_signal.h"

namespace tarnex::platform {

struct TerminationSignalWatch::Impl {
  sigset_t signals;
  sigset_t previousMask;
  std::atomic<bool> stopping{false};
  std::function<void()> onRequest;
  std::thread thread;

  void Run() {
    for (;;) {
      int sig = 0;
      if (sigwait(&signals, &sig) != 0) continue;
      if (stopping.load()) return;
      onRequest();
    }
  }
};

TerminationSignalWatch::TerminationSignalWatch(std::function<void()> onRequest)
    : impl_(std::make_unique<Impl>()) {
  impl_->onRequest = std::move(onRequest);
  sigemptyset(&impl_->signals);
  sigaddset(&impl_->signals, SIGTERM);
  sigaddset(&impl_->signals, SIGINT);
  if (int rc = pthread_sigmask(SIG_BLOCK, &impl_->signals, &impl_->previousMask); rc != 0) {
    throw std::system_error(rc, std::system_category(), "pthread_sigmask");
  }
  try {
    impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &impl_->previousMask, nullptr);
    throw;
  }
}

TerminationSignalWatch::~TerminationSignalWatch() {
  impl_->stopping.store(true);
  pthread_kill(impl_->thread.native_handle(), SIGTERM);
  impl_->thread.join();
  pthread_sigmask(SIG_SETMASK, &impl_->previousMask, nullptr);
}

void IgnoreBrokenPipes() { ::signal(SIGPIPE, SIG_IGN); }

}  // namespace tarnex::platform
