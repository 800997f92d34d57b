// One log file: each Write becomes one time-stamped, tagged and indented line
// that is handed to a queued file writer when its level is within the limit.
// Beside the file the log keeps the start-up block (every line until
// EndInitBlock, later the header of each new file) and, at level 1, the
// detail block of the current request (written out after each ERR line).
//
// Thread safety: Write, EndInitBlock and ResetDetailBlock may be called from
// any number of threads at once; each line reaches the file whole and in the
// order in which its caller got the log's lock. The owner ensures that no
// call runs during or after destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "support/uLogLevels.h"

namespace tarnex {

class TQueuedWriteFile;

class TLog {
 public:
  static constexpr std::int32_t LogBufferSize = 102400;
  static constexpr std::int32_t MinLogRotateSize = 10485760;
  static constexpr std::int32_t InitBlockLogLevel = 5;

  // A log beside the program file (GetModulePath): "<program>.log" for a
  // negative Index, else "<program>_<Index>.log". Level below 1 becomes 1,
  // RotateSize below MinLogRotateSize becomes MinLogRotateSize, RotateCount
  // below 1 becomes 1. Creates missing folders, no file; never fails (a file
  // that cannot be written holds lines back in memory, see TQueuedWriteFile).
  TLog(std::int32_t Index, std::int32_t Level, std::int32_t RotateSize, std::int32_t RotateCount);
  // The same with the program file's path given (tests, other folders).
  TLog(const std::string& ProgramPath, std::int32_t Index, std::int32_t Level,
       std::int32_t RotateSize, std::int32_t RotateCount);
  // Writes out what the writer still holds (waiting at most 10,000 ms for its
  // thread); an undumped detail block is dropped.
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // Logs Text (UTF-8, unchanged, inner line breaks kept) at Level. Raises
  // nothing; waits for the disk only when the writer's ring is full.
  void Write(std::int32_t Level, std::string_view Text);
  // Closes the start-up block: from now on the limit is the log's level and
  // every new file begins with the byte-order mark and the block. A second
  // call appends another leave marker and sets the header again.
  void EndInitBlock();
  // Restarts the detail block at the start of a request; does nothing when
  // the log keeps no detail block (level above 1).
  void ResetDetailBlock();

  // The log file's full name for a program file path and index.
  static std::string LogFileName(const std::string& ProgramPath, std::int32_t Index);

 private:
  // Both return true when the writer thread is to be woken.
  bool WriteLine(std::int32_t Level, const std::string& line);
  bool WriteToFile(const std::string& bytes);
  void EndInitBlockLocked();

  std::int32_t FLevel;
  std::unique_ptr<TQueuedWriteFile> FWriter;
  std::mutex FLock;
  bool FInitActive;
  std::string FInitBlock;
  std::int32_t FInitBlockLimit;
  bool FDetailActive;
  std::string FDetailBlock;
  std::int32_t FDetailBlockLimit;
};

}  // namespace tarnex
