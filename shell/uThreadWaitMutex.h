// The host-mutex watchdog: a thread that ties the life of the process to the
// host. It waits, without a time limit, for the host's named mutex (which
// the host holds for as long as the driver is to live) or for its own stop
// event, writes the outcome as one warning line to the program's unnumbered
// log, and when it got the mutex (released, or abandoned by a host that
// ended holding it) posts a close request to the application.
//
// Thread safety: created and destroyed by one thread (the main form's); the
// close callback runs on the watchdog's thread and must not wait for the
// thread that destroys the watchdog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/host_mutex.h"

namespace tarnex {

inline constexpr char kWaitLogPrefix[] = "ThreadWaitMutex.WaitForMultipleObjects => ";

// The outcome text of a wait result: "WAIT_OBJECT_0 (Mutex)" and the like,
// or the result in decimal for one outside the table.
std::string WaitResultText(std::uint32_t result);

class TThreadWaitMutex {
 public:
  // Opens the host's mutex of that name (not empty) for waiting, creates the
  // stop event and starts the thread. `programPath` places the log
  // ("<program>.log" beside it); `postClose` must return at once.
  // Failure to start the thread raises std::system_error.
  TThreadWaitMutex(const std::string& mutexName, std::function<void()> postClose,
                   std::string programPath);
  // Sets the stop event and waits until the thread has ended.
  ~TThreadWaitMutex();
  TThreadWaitMutex(const TThreadWaitMutex&) = delete;
  TThreadWaitMutex& operator=(const TThreadWaitMutex&) = delete;

 private:
  void Execute();

  std::unique_ptr<platform::HostMutex> FMutex;  // null: no such mutex
  platform::WaitEvent FEvent;
  std::function<void()> FPostClose;
  std::string FProgramPath;
  std::thread FThread;
};

}  // namespace tarnex
