/*
 * Turns each Write into one formatted line and passes it to the queued writer, the start-up block
 * and the detail block. The line is formatted in a per-thread buffer before the lock is taken;
 * WriteLine then updates the file queue and both blocks under FLock, and the writer thread is
 * woken after the lock is released. The start-up block ends by EndInitBlock or by its size and
 * then becomes the header of new files.
 */
#include "support/uLog.h"

#include <algorithm>
#include <limits>

#include "platform/thread_text.h"
#include "support/uCommon.h"
#include "support/uFileNames.h"
#include "support/uQueuedWriteFile.h"
#include "support/uTimeStamp.h"

namespace tarnex {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kInitEnter =
    "\r\n++++++++++++ copy of init block enter { "
    "++++++++++++++++++++++++++++++++++++++++++\r\n\r\n";
constexpr std::string_view kInitLeave =
    "\r\n------------ copy of init block leave } ----------------------------------------\r\n\r\n";
constexpr std::string_view kDetailEnter =
    "\r\n++++++++++++ detail log block enter { ++++++++++++++++++++++++++++++++++++++++++\r\n\r\n";
constexpr std::string_view kDetailLeave =
    "\r\n------------ detail log block leave } ----------------------------------------\r\n\r\n";
constexpr std::string_view kInitOverflow =
    "\r\n...\r\ncopy of init block abort by size, try to increase RotateSize";
// Pins the markers' lengths, so an accidental edit of their text stops the build.
static_assert(kInitEnter.size() == 88 && kInitLeave.size() == 86);
static_assert(kDetailEnter.size() == 86 && kDetailLeave.size() == 84);

// A level far outside the table would ask for billions of blanks; no line
// is indented further than this.
constexpr std::int64_t kMaxIndentation = 255;

const char* TagOf(std::int32_t level) {
  static const char* const kTags[] = {"WRN", "ALW", "ERR", "EXP", "DEV",
                                      "SER", "PHY", "TLK", "OSF"};
  // The table must follow the order of the level constants: llWRN (-2) picks index 0, llERR (0)
  // index 2, llOSF (6) index 8.
  return level >= llWRN && level <= llOSF ? kTags[level - llWRN] : "UNK";
}

std::size_t IndentationOf(std::int32_t level) {
  // Level 3 gives 7 blanks, a negative level 1. The product is taken in 64 bits because doubling a
  // large 32-bit level would overflow; from level 127 on the result is 255.
  const std::int64_t blanks = 2 * static_cast<std::int64_t>(std::max(level, 0)) + 1;
  return static_cast<std::size_t>(std::min(blanks, kMaxIndentation));
}

// Formats into the caller's buffer, so that a line costs no allocation.
void FormatLine(std::string& line, std::int32_t level, std::string_view text) {
  const std::string& separator = platform::TimeSeparator();
  const std::size_t indentation = IndentationOf(level);
  line.clear();
  line.reserve(30 + 2 * separator.size() + indentation + text.size());
  line += '[';
  AppendTimeStamp(line, platform::NowLocalTime(), separator);
  line += "] [";
  line += TagOf(level);
  line += "] ";
  line.append(indentation, ' ');
  line += text;
  line += kCrLf;
}

// The line that stands in the file where lines were dropped because the
// file took no bytes; after a cut line it begins on a line of its own.
std::string DropNotice(std::int64_t dropped, const platform::LocalTime& since, bool cut) {
  std::string text = std::to_string(dropped) + " log lines lost since " +
                     FormatTimeStamp(since, platform::TimeSeparator()) +
                     ": the log file took no bytes";
  std::string line;
  FormatLine(line, llWRN, text);
  return cut ? std::string(kCrLf) + line : line;
}

TQueuedWriteFileSettings WriterSettings() {
  TQueuedWriteFileSettings settings;
  // A payment must never wait for a log file that takes nothing.
  settings.DropOnFailure = true;
  // The writer calls this from inside a log write, with FLock and its own caller lock held, so the
  // function must not write to the same log.
  settings.DropNotice = DropNotice;
  return settings;
}

// A thread's line buffer keeps its capacity between lines, up to this.
constexpr std::size_t kKeptLineCapacity = 65536;

}  // namespace

TLog::TLog(std::int32_t Index, std::int32_t Level, std::int32_t RotateSize,
           std::int32_t RotateCount)
    : TLog(GetModulePath(), Index, Level, RotateSize, RotateCount) {}

TLog::TLog(const std::string& ProgramPath, std::int32_t Index, std::int32_t Level,
           std::int32_t RotateSize, std::int32_t RotateCount)
    : FLevel(std::max(Level, 1)) {
  const std::int32_t size = std::max(RotateSize, MinLogRotateSize);
  const std::int32_t count = std::max(RotateCount, 1);
  FWriter = std::make_unique<TQueuedWriteFile>(LogFileName(ProgramPath, Index), size, count,
                                               LogBufferSize, WriterSettings());
  // Until the start-up block closes, the header is the byte-order mark alone, since the start-up
  // lines are still being queued for the file themselves.
  FWriter->SetHeader(std::string(kByteOrderMark));
  FInitActive = true;
  FInitBlock = kInitEnter;
  // A fifth of the rotation size, so the block repeated in each new file leaves most of it for new
  // lines: the minimum 10485760 gives 2097152 bytes.
  FInitBlockLimit = size / 5;
  FDetailActive = FLevel <= 1;
  FDetailBlock = kDetailEnter;
  FDetailBlockLimit = size / 5;
}

// Defined here because the header only declares TQueuedWriteFile, and deleting it needs the
// complete type.
TLog::~TLog() { FWriter.reset(); }

// For drv.dll, index -1 gives drv.log and index 2 gives drv_2.log.
std::string TLog::LogFileName(const std::string& ProgramPath, std::int32_t Index) {
  if (Index < 0) return ChangeFileExt(ProgramPath, ".log");
  return ChangeFileExt(ProgramPath, "") + "_" + std::to_string(Index) + ".log";
}

bool TLog::WriteToFile(const std::string& bytes) {
  constexpr std::size_t kMaxPiece = std::numeric_limits<std::int32_t>::max();
  bool wake = false;
  for (std::size_t done = 0; done < bytes.size(); done += kMaxPiece) {
    const std::size_t piece = std::min(bytes.size() - done, kMaxPiece);
    // The writer counts in 32 bits, hence the pieces. The results are combined because an early
    // piece may ask for the wake-up and a later one not.
    wake |= FWriter->WriteWithoutWake(bytes.data() + done, static_cast<std::int32_t>(piece));
  }
  return wake;
}

void TLog::Write(std::int32_t Level, std::string_view Text) {
  // Each thread's line buffer, reused; not a thread_local std::string (see
  // platform/thread_text.h).
  static platform::ThreadText& lineBuffer = *new platform::ThreadText;
  std::string& line = lineBuffer.Get();
  FormatLine(line, Level, Text);
  // Woken after the lock: no caller of the log waits behind the wake-up.
  if (WriteLine(Level, line)) FWriter->WakeWriter();
  // Clearing a string keeps its capacity, so the swap is what gives back the memory of one huge
  // line.
  if (line.capacity() > kKeptLineCapacity) std::string().swap(line);
}

bool TLog::WriteLine(std::int32_t Level, const std::string& line) {
  std::lock_guard<std::mutex> lock(FLock);
  // During start-up the fixed limit 5 replaces the log's own: with FLevel 2, a level 5 line is
  // written now but not after the block closes. The blocks below take lines whatever their level.
  const std::int32_t limit = FInitActive ? InitBlockLogLevel : FLevel;
  bool wake = Level <= limit && WriteToFile(line);
  if (FInitActive) {
    FInitBlock += line;
    if (FInitBlock.size() > static_cast<std::size_t>(FInitBlockLimit)) {
      FInitBlock += kInitOverflow;
      // FLock is already held and is not recursive, so calling EndInitBlock here would deadlock.
      EndInitBlockLocked();
    }
  }
  if (FDetailActive) {
    // The size is tested before appending, so the block may pass its limit by one line; after
    // that, lines are left out until it restarts.
    if (FDetailBlock.size() <= static_cast<std::size_t>(FDetailBlockLimit)) FDetailBlock += line;
    if (Level == llERR) {
      FDetailBlock += kDetailLeave;
      // The error line was already queued above, so the block follows it in the file and normally
      // repeats it at its end. The restart below makes the next error dump only the lines logged
      // since.
      wake |= WriteToFile(FDetailBlock);
      FDetailBlock = kDetailEnter;
    }
  }
  return wake;
}

void TLog::EndInitBlock() {
  std::lock_guard<std::mutex> lock(FLock);
  EndInitBlockLocked();
}

// The caller must hold FLock. The writer reads the header only when it opens an empty file, so a
// file already holding the start-up lines does not get them again.
void TLog::EndInitBlockLocked() {
  FInitBlock += kInitLeave;
  FInitActive = false;
  FWriter->SetHeader(std::string(kByteOrderMark) + FInitBlock);
}

void TLog::ResetDetailBlock() {
  std::lock_guard<std::mutex> lock(FLock);
  if (FDetailActive) FDetailBlock = kDetailEnter;
}

}  // namespace tarnex
