/*
 * Latches close requests in a flag under one lock, so a request made before Run still ends it, and
 * a sender waits on the second flag, which Run sets.
 */
#include "shell/uApplication.h"

namespace tarnex {

void TApplication::Run() {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, [this] { return FCloseRequested; });
  FEnding = true;
  FChanged.notify_all();
}

void TApplication::PostClose() {
  std::lock_guard<std::mutex> lock(FLock);
  FCloseRequested = true;
  FChanged.notify_all();
}

void TApplication::SendClose() {
  std::unique_lock<std::mutex> lock(FLock);
  FCloseRequested = true;
  FChanged.notify_all();
  FChanged.wait(lock, [this] { return FEnding; });
}

bool TApplication::Ending() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FEnding;
}

}  // namespace tarnex
