#include "support/uQueuedWriteFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <source_location>
#include <vector>

#include "platform/error_box.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/system_log.h"
#include "support/uCommon.h"
#include "support/uExceptions.h"
#include "support/uFileNames.h"

namespace tarnex {

namespace {

void Check(bool condition, std::source_location where = std::source_location::current()) {
  if (condition) return;
  throw Exception("Assertion failure (" +
                  std::filesystem::path(where.file_name()).filename().string() + ", line " +
                  std::to_string(where.line()) + ")");
}

}  // namespace

TQueuedWriteFileSettings::TQueuedWriteFileSettings() : ShowErrorBox(platform::ShowErrorBox) {}

// Everything the writer thread uses. The thread shares its ownership, so a
// thread abandoned by the destructor never touches freed memory.
struct TQueuedWriteFile::TCore {
  TCore(const std::string& fileName, std::int32_t rotateSize, std::int32_t rotateCount,
        std::int32_t bufferSize, TQueuedWriteFileSettings settings);

  std::int32_t UsedCount() const;
  std::int32_t FreeSpace() const;
  std::int32_t Write(const void* Data, std::int32_t Count);
  void Flush();
  bool FlushSafe(bool Pause);
  void Rotate();
  void WaitForWork();
  void Execute();

  std::mutex FBufLock;     // inner: ring positions, header, failed state
  std::mutex FWriterLock;  // outer: one Write at a time
  platform::Event FDataEvent{platform::Event::Mode::AutoReset, false};
  platform::Event FSpaceEvent{platform::Event::Mode::ManualReset, true};
  platform::Event FThreadEnded{platform::Event::Mode::ManualReset, false};
  std::vector<char> FRingBuffer;
  const std::int32_t N;
  bool FFailed = false;
  std::string FFailText;
  std::int32_t FReadPos = 0;
  std::int32_t FWritePos = 0;
  // A call larger than the ring has put only some of its bytes in.
  bool FCallOpen = false;
  std::string FFileName;
  std::string FFileExt;
  const std::int32_t RotateSize;
  const std::int32_t FRotateCount;
  // Shared, so that a flush takes the header in force without copying it.
  std::shared_ptr<const std::string> FHeader = std::make_shared<const std::string>();
  std::atomic<bool> FTerminated{false};
  // The last flush ended with a write that wrote fewer bytes than asked
  // (writer thread only).
  bool FStalled = false;
  const TQueuedWriteFileSettings FSettings;
};

TQueuedWriteFile::TCore::TCore(const std::string& fileName, std::int32_t rotateSize,
                               std::int32_t rotateCount, std::int32_t bufferSize,
                               TQueuedWriteFileSettings settings)
    // A ring needs room for one byte besides the one always left free.
    : FRingBuffer(static_cast<std::size_t>(std::max(bufferSize, 2))),
      N(static_cast<std::int32_t>(FRingBuffer.size())),
      RotateSize(rotateSize),
      FRotateCount(std::min(rotateCount, MaxRotateCount)),
      FSettings(std::move(settings)) {
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(fileName, ec);
  FFileName = (ec ? std::filesystem::path(fileName) : full).lexically_normal().string();
  FFileExt = ExtractFileExt(FFileName);
  // A folder that cannot be made shows itself at the first flush.
  std::filesystem::create_directories(std::filesystem::path(FFileName).parent_path(), ec);
}

std::int32_t TQueuedWriteFile::TCore::UsedCount() const {
  return FWritePos >= FReadPos ? FWritePos - FReadPos : N + FWritePos - FReadPos;
}

std::int32_t TQueuedWriteFile::TCore::FreeSpace() const {
  return FWritePos < FReadPos ? FReadPos - FWritePos - 1 : N + FReadPos - FWritePos - 1;
}

std::int32_t TQueuedWriteFile::TCore::Write(const void* Data, std::int32_t Count) {
  if (Count <= 0) return Count;
  std::lock_guard<std::mutex> writerLock(FWriterLock);
  const char* source = static_cast<const char*>(Data);
  // A call that fits into the ring goes in whole, so that the ring never
  // ends inside it and a rotation cannot split it between two files; only a
  // larger one goes in pieces.
  const bool whole = Count <= N - 1;
  std::int32_t Taken = 0;
  do {
    bool full = false;
    bool failed = false;
    std::string failText;
    {
      std::lock_guard<std::mutex> bufLock(FBufLock);
      const std::int32_t free = FreeSpace();
      if (free > 0 && (!whole || free >= Count)) {
        std::int32_t n = std::min(free, Count - Taken);
        const std::int32_t toEnd = N - FWritePos;
        if (n >= toEnd) {
          std::memcpy(&FRingBuffer[FWritePos], source + Taken, static_cast<std::size_t>(toEnd));
          Taken += toEnd;
          n -= toEnd;
          FWritePos = 0;
        }
        if (n > 0) {
          std::memcpy(&FRingBuffer[FWritePos], source + Taken, static_cast<std::size_t>(n));
          FWritePos += n;
          Taken += n;
          Check(FWritePos <= N - 1);
        }
        FCallOpen = Taken < Count;
      } else {
        FSpaceEvent.Reset();
        full = true;
        failed = FFailed;
        if (failed) failText = FFailText;
      }
    }
    if (full && !failed) {
      if (Taken > 0) FDataEvent.Set();
      FSpaceEvent.Wait();
    } else if (full) {
      FSettings.ShowErrorBox("Error", failText);
      platform::WriteDebugOutput(failText);
    }
  } while (Taken < Count);
  FDataEvent.Set();
  return Count;
}

void TQueuedWriteFile::TCore::Flush() {
  std::int32_t avail;
  // The bytes counted in avail end where a call ends: the file may rotate
  // after them.
  bool callsEnd;
  {
    std::lock_guard<std::mutex> bufLock(FBufLock);
    avail = UsedCount();
    callsEnd = !FCallOpen;
    if (avail == 0) {
      FSpaceEvent.Set();
      return;
    }
  }
  platform::AppendFile file;
  bool created = false;
  if (const std::uint32_t code = file.Open(FFileName, created); code != 0) {
    throw Exception(std::string(created ? "Cannot create file \"" : "Cannot open file \"") +
                    FFileName + "\". " + SysErrorMessageUtf8(code));
  }
  if (file.Size() == 0) {
    std::shared_ptr<const std::string> header;
    {
      std::lock_guard<std::mutex> bufLock(FBufLock);
      header = FHeader;
    }
    if (!header->empty()) file.Write(header->data(), static_cast<std::int32_t>(header->size()));
  }
  bool rotate = false;
  bool shortWrite = false;
  // The pass's bytes are read outside the lock: callers only fill free
  // space, and these bytes are not free until FReadPos has moved past them.
  for (;;) {
    const std::int32_t toEnd = N - FReadPos;
    if (avail > toEnd) {
      const std::int32_t written = file.Write(&FRingBuffer[FReadPos], toEnd);
      std::lock_guard<std::mutex> bufLock(FBufLock);
      FReadPos += written;
      if (written > 0) FSpaceEvent.Set();
      if (written < toEnd) {
        FStalled = true;
        return;
      }
      Check(FReadPos == N);
      FReadPos = 0;
      avail = UsedCount();
      callsEnd = !FCallOpen;
    }
    const std::int32_t written = file.Write(&FRingBuffer[FReadPos], avail);
    shortWrite = written < avail;
    const bool endsCall = callsEnd && !shortWrite;
    {
      std::lock_guard<std::mutex> bufLock(FBufLock);
      FReadPos += written;
      if (FReadPos >= N) {
        Check(FReadPos == N);
        FReadPos = 0;
      }
      if (written > 0) FSpaceEvent.Set();
      avail = UsedCount();
      callsEnd = !FCallOpen;
    }
    // A file over the size that ends inside a call keeps growing until the
    // call is complete in it.
    rotate = endsCall && RotateSize > 0 && file.Size() > RotateSize;
    if (avail == 0 || written == 0 || rotate) break;
  }
  file.Close();
  if (rotate) Rotate();
  FStalled = shortWrite;
  std::lock_guard<std::mutex> bufLock(FBufLock);
  FFailed = false;
}

void TQueuedWriteFile::TCore::Rotate() {
  // Deletes and renames report nothing: a generation that does not exist
  // is simply not moved, and a file that cannot be moved keeps growing.
  namespace fs = std::filesystem;
  const std::string base = FFileName.substr(0, FFileName.size() - FFileExt.size());
  const auto generation = [&](std::int32_t k) { return base + "." + std::to_string(k) + FFileExt; };
  std::error_code ec;
  if (FRotateCount <= 0) {
    const std::string backup = base + ".bak" + FFileExt;
    fs::remove(backup, ec);
    fs::rename(FFileName, backup, ec);
    return;
  }
  fs::remove(generation(FRotateCount), ec);
  for (std::int32_t k = FRotateCount - 1; k >= 1; --k) {
    fs::rename(generation(k), generation(k + 1), ec);
  }
  fs::rename(FFileName, generation(1), ec);
}

bool TQueuedWriteFile::TCore::FlushSafe(bool Pause) {
  try {
    Flush();
    return false;
  } catch (const std::exception& e) {
    {
      std::lock_guard<std::mutex> bufLock(FBufLock);
      FFailText = e.what();
      FFailed = true;
    }
    if (!Pause) return false;
    if (FDataEvent.WaitFor(FSettings.RetryIntervalMs)) {
      FDataEvent.Set();
      return false;
    }
    // The pause ran out: it was the retry interval.
    return true;
  }
}

void TQueuedWriteFile::TCore::WaitForWork() {
  // Callers stop signalling once one of them is held on a full ring, so
  // while bytes wait behind a failed or short flush the thread tries again
  // by itself: logging resumes when the disk works again.
  bool retry;
  {
    std::lock_guard<std::mutex> bufLock(FBufLock);
    retry = (FFailed || FStalled) && UsedCount() > 0;
  }
  if (retry) {
    (void)FDataEvent.WaitFor(FSettings.RetryIntervalMs);
  } else {
    FDataEvent.Wait();
  }
}

void TQueuedWriteFile::TCore::Execute() {
  bool retryNow = false;
  while (!FTerminated) {
    if (!retryNow) WaitForWork();
    retryNow = FlushSafe(true);
  }
  FlushSafe(false);
}

TQueuedWriteFile::TQueuedWriteFile(const std::string& FileName, std::int32_t RotateSize,
                                   std::int32_t RotateCount, std::int32_t BufferSize,
                                   TQueuedWriteFileSettings Settings)
    : FCore(std::make_shared<TCore>(FileName, RotateSize, RotateCount, BufferSize,
                                    std::move(Settings))),
      FWriterThread([core = FCore] {
        core->Execute();
        core->FThreadEnded.Set();
      }) {}

TQueuedWriteFile::~TQueuedWriteFile() {
  FCore->FTerminated = true;
  FCore->FDataEvent.Set();
  if (FCore->FThreadEnded.WaitFor(FCore->FSettings.ThreadEndWaitMs)) {
    FWriterThread.join();
  } else {
    // No forced end of a thread here: it keeps its share of the core and
    // frees it when it ends by itself.
    FWriterThread.detach();
  }
}

std::int32_t TQueuedWriteFile::Write(const void* Data, std::int32_t Count) {
  return FCore->Write(Data, Count);
}

void TQueuedWriteFile::SetHeader(std::string Text) {
  auto header = std::make_shared<const std::string>(std::move(Text));
  std::lock_guard<std::mutex> bufLock(FCore->FBufLock);
  FCore->FHeader = std::move(header);
}

std::string TQueuedWriteFile::FailText() const {
  std::lock_guard<std::mutex> bufLock(FCore->FBufLock);
  return FCore->FFailed ? FCore->FFailText : std::string();
}

const std::string& TQueuedWriteFile::FileName() const { return FCore->FFileName; }

}  // namespace tarnex
