// The host's mutex as the system's named mutex; the name is the object's
// name, without a file behind it.
#include <windows.h>

#include <system_error>

#include "platform/host_mutex.h"

namespace tarnex::platform {
namespace {

// The system's reason for the calling thread's last error.
std::string LastErrorReason() {
  return std::system_category().message(static_cast<int>(GetLastError()));
}

struct OwnedHandle {
  HANDLE handle = nullptr;
  ~OwnedHandle() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

}  // namespace

struct HostMutex::Impl : OwnedHandle {};
struct WaitEvent::Impl : OwnedHandle {};
struct HostMutexOwner::Impl : OwnedHandle {
  std::string name;
  bool held = false;
};

// The wait's results are the system's own numbers.
static_assert(kWaitObject0 == WAIT_OBJECT_0 && kWaitObject1 == WAIT_OBJECT_0 + 1 &&
              kWaitAbandoned0 == WAIT_ABANDONED_0 && kWaitAbandoned1 == WAIT_ABANDONED_0 + 1 &&
              kWaitTimeout == WAIT_TIMEOUT && kWaitFailed == WAIT_FAILED);

std::string HostMutexPath(const std::string& name) { return name; }

HostMutex::HostMutex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HostMutex::~HostMutex() = default;

std::unique_ptr<HostMutex> OpenHostMutex(const std::string& name) {
  auto impl = std::make_unique<HostMutex::Impl>();
  impl->handle = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (impl->handle == nullptr) return nullptr;
  return std::make_unique<HostMutex>(std::move(impl));
}

WaitEvent::WaitEvent() : impl_(std::make_unique<Impl>()) {
  impl_->handle = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (impl_->handle == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "WaitEvent");
  }
}

WaitEvent::~WaitEvent() = default;

void WaitEvent::Set() { SetEvent(impl_->handle); }

// A mutex taken here belongs to the waiting thread; it is released when that
// thread ends, as the host sees it released once the driver is gone.
std::uint32_t WaitForHostMutexOrEvent(HostMutex* mutex, WaitEvent& event) {
  if (mutex == nullptr) return kWaitFailed;
  const HANDLE handles[2] = {mutex->impl().handle, event.impl().handle};
  return WaitForMultipleObjects(2, handles, FALSE, INFINITE);
}

HostMutexOwner::HostMutexOwner(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HostMutexOwner::~HostMutexOwner() {
  if (impl_->held) ReleaseMutex(impl_->handle);
}

std::string HostMutexOwner::Acquire() {
  if (impl_->held) return {};
  const DWORD r = WaitForSingleObject(impl_->handle, INFINITE);
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) return LastErrorReason();
  impl_->held = true;
  return {};
}

std::string HostMutexOwner::Release() {
  if (!impl_->held) return "The mutex is not held";
  if (!ReleaseMutex(impl_->handle)) return LastErrorReason();
  impl_->held = false;
  return {};
}

const std::string& HostMutexOwner::path() const { return impl_->name; }

std::unique_ptr<HostMutexOwner> CreateHostMutex(const std::string& name, std::string& error) {
  auto impl = std::make_unique<HostMutexOwner::Impl>();
  impl->name = name;
  impl->handle = CreateMutexA(nullptr, FALSE, name.c_str());
  if (impl->handle == nullptr) {
    error = LastErrorReason();
    return nullptr;
  }
  return std::make_unique<HostMutexOwner>(std::move(impl));
}

}  // namespace tarnex::platform
