// The callback context of a driver instance: created right after the
// instance's log and handed to the protocol object, which hands it to the
// gateway binding. It holds the instance's log; nothing registers a callback
// in it or calls back through it.
//
// Thread safety: immutable after construction.
#pragma once

namespace tarnex {

class TLog;

class TCallBacks {
 public:
  // Keeps the log, which stays the instance's.
  explicit TCallBacks(TLog* Log) : FLog(Log) {}
  TCallBacks(const TCallBacks&) = delete;
  TCallBacks& operator=(const TCallBacks&) = delete;

  TLog* const FLog;
};

}  // namespace tarnex
