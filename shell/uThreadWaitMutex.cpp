/*
 * Waits once on a thread of its own, logs the result as text and then compares it with the two
 * mutex outcomes, the only ones that call the close callback. A stop event, a failed wait or an
 * exception from the log ends the thread and leaves the application running.
 */
#include "shell/uThreadWaitMutex.h"

#include "support/uLog.h"

namespace tarnex {

namespace {

constexpr std::int32_t kLogIndex = -1;
constexpr std::int32_t kLogLevel = 3;
constexpr std::int32_t kLogRotateSize = 10485760;
constexpr std::int32_t kLogRotateCount = 10;

}  // namespace

std::string WaitResultText(std::uint32_t result) {
  switch (result) {
    case platform::kWaitObject0:
      return "WAIT_OBJECT_0 (Mutex)";
    case platform::kWaitObject1:
      return "WAIT_OBJECT_1 (Event)";
    case platform::kWaitAbandoned0:
      return "WAIT_ABANDONED_0 (Mutex)";
    case platform::kWaitAbandoned1:
      return "WAIT_ABANDONED_1 (Event)";
    case platform::kWaitTimeout:
      return "WAIT_TIMEOUT";
    case platform::kWaitFailed:
      return "WAIT_FAILED";
    default:
      return std::to_string(result);
  }
}

// FThread is declared last, so the mutex, the event and the callback exist before Execute can use
// them.
TThreadWaitMutex::TThreadWaitMutex(const std::string& mutexName, std::function<void()> postClose,
                                   std::string programPath)
    : FMutex(platform::OpenHostMutex(mutexName)),
      FPostClose(std::move(postClose)),
      FProgramPath(std::move(programPath)),
      FThread([this] { Execute(); }) {}

TThreadWaitMutex::~TThreadWaitMutex() {
  // The event must be set before the join, since the wait has no time limit and could otherwise
  // hold the destructor.
  FEvent.Set();
  FThread.join();
}

void TThreadWaitMutex::Execute() {
  const std::uint32_t result = platform::WaitForHostMutexOrEvent(FMutex.get(), FEvent);
  try {
    TLog log(FProgramPath, kLogIndex, kLogLevel, kLogRotateSize, kLogRotateCount);
    log.Write(llWRN, kWaitLogPrefix + WaitResultText(result));
  } catch (...) {
    // A log that cannot be made or written ends the thread without a close.
    return;
  }
  if (result == platform::kWaitObject0 || result == platform::kWaitAbandoned0) FPostClose();
}

}  // namespace tarnex
