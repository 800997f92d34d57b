#include <winsock2.h>
// winsock2.h before windows.h, which would bring the old winsock.h.
#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/listen_wait.h"

namespace tarnex::platform {

namespace {

[[noreturn]] void RaiseLast(int error, const char* what) {
  throw std::system_error(error, std::system_category(), what);
}

}  // namespace

// The socket's FD_ACCEPT event, which every waiter waits for, beside the
// stop event. It is reset by the waiter that it wakes before anyone
// accepts; an accept re-arms it for the next connection.
struct TListenWaitGroup::TImpl {
  WSAEVENT Accept = WSA_INVALID_EVENT;
  HANDLE StopEvent = nullptr;
};

TListenWaitGroup::TListenWaitGroup(std::uintptr_t socket) : FImpl(std::make_unique<TImpl>()) {
  FImpl->Accept = WSACreateEvent();
  if (FImpl->Accept == WSA_INVALID_EVENT) RaiseLast(WSAGetLastError(), "WSACreateEvent");
  FImpl->StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!FImpl->StopEvent) {
    const DWORD error = GetLastError();
    WSACloseEvent(FImpl->Accept);
    RaiseLast(static_cast<int>(error), "CreateEvent");
  }
  // This also makes the socket non-blocking.
  if (WSAEventSelect(static_cast<SOCKET>(socket), FImpl->Accept, FD_ACCEPT) != 0) {
    const int error = WSAGetLastError();
    CloseHandle(FImpl->StopEvent);
    WSACloseEvent(FImpl->Accept);
    RaiseLast(error, "WSAEventSelect");
  }
}

TListenWaitGroup::~TListenWaitGroup() {
  CloseHandle(FImpl->StopEvent);
  WSACloseEvent(FImpl->Accept);
}

void TListenWaitGroup::Stop() { SetEvent(FImpl->StopEvent); }

struct TListenWaiter::TImpl {};

TListenWaiter::TListenWaiter(TListenWaitGroup& group) : FGroup(group) {}

TListenWaiter::~TListenWaiter() = default;

TListenWaiter::TWake TListenWaiter::Wait(std::chrono::milliseconds timeout) {
  const HANDLE events[] = {FGroup.FImpl->StopEvent, FGroup.FImpl->Accept};
  const DWORD wait = static_cast<DWORD>(std::min<long long>(timeout.count(), INFINITE - 1));
  switch (WaitForMultipleObjects(2, events, FALSE, wait)) {
    case WAIT_OBJECT_0:
      return TWake::Stopped;
    case WAIT_OBJECT_0 + 1:
      WSAResetEvent(FGroup.FImpl->Accept);
      return TWake::Ready;
    default:
      return TWake::Timeout;
  }
}

}  // namespace tarnex::platform
