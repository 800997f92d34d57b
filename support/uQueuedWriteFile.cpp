#include "support/uQueuedWriteFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <source_location>
#include <system_error>
#include <vector>

#include "platform/error_box.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/os_error.h"
#include "platform/program.h"
#include "platform/system_log.h"
#include "support/uCommon.h"
#include "support/uExceptions.h"
#include "support/uFileNames.h"

namespace tarnex {

namespace {

void Check(bool condition, std::source_location where = std::source_location::current()) {
  if (condition) return;
  throw Exception("Assertion failure (" + ExtractFileName(where.file_name()) + ", line " +
                  std::to_string(where.line()) + ")");
}

// Every writer's core alive, for WaitForAllWritten (typeless here, where the
// core's type is not to be named).
struct TLiveWriters {
  std::mutex Lock;
  std::vector<std::weak_ptr<void>> Cores;
};

TLiveWriters& LiveWriters() {
  static TLiveWriters* writers = new TLiveWriters;  // never destroyed: writers may outlive exit
  return *writers;
}

// After a flush the writer stays awake this long before it sleeps: the lines
// of one request come a few microseconds apart, and a line that finds the
// writer awake spares its caller the system call that wakes it.
constexpr std::chrono::microseconds kAwakeAfterFlush{20};
// But not above this many flushes a millisecond: lines that come as a flood
// would each take a flush (an open, a write and a close) of their own, where
// a writer that sleeps finds them gathered when it wakes.
constexpr int kAwakeFlushesPerMs = 20;

// The error box of a file that cannot be opened, in drop mode: shown from a
// thread of its own, so that no caller waits for a person. Shared with that
// thread, which may outlive the writer.
struct TBoxState {
  std::mutex Lock;
  bool Open = false;                  // guarded by Lock
  std::uint64_t FailuresAtClose = 0;  // guarded by Lock
  // Failed flushes so far; counted by the writer thread.
  std::atomic<std::uint64_t> Failures{0};
};

std::string ProgramName() {
  return ChangeFileExt(ExtractFileName(platform::ProgramFilePath()), "");
}

}  // namespace

TQueuedWriteFileSettings::TQueuedWriteFileSettings()
    : ShowErrorBox(platform::ShowErrorBox), Warn([](const std::string& text) {
        platform::WriteDebugOutput("Error: " + text);
        platform::WriteSystemLogError(ProgramName(), text);
      }) {}

// Everything the writer thread uses. The thread shares its ownership, so a
// thread abandoned by the destructor never touches freed memory.
struct TQueuedWriteFile::TCore {
  using SteadyClock = std::chrono::steady_clock;

  TCore(const std::string& fileName, std::int32_t rotateSize, std::int32_t rotateCount,
        std::int32_t bufferSize, TQueuedWriteFileSettings settings);

  std::int32_t UsedCount() const;
  std::int32_t FreeSpace() const;
  void CopyIn(const char* Data, std::int32_t Count);
  bool WriteWithoutWake(const void* Data, std::int32_t Count);
  bool Put(const char* Data, std::int32_t Count);
  bool HeldOnFullRing(std::int32_t Taken, bool Failed, const std::string& Refusal,
                      std::uint64_t Passes);
  void WarnRateLimited(const std::string& Refusal);
  void ShowBoxAside(const std::string& Text);
  bool Flush();
  bool FlushSafe(bool Pause);
  bool Rotate();
  bool StaysAwake();
  void WaitForWork();
  void Execute();

  std::mutex FBufLock;     // inner: ring positions, header, failed state
  std::mutex FWriterLock;  // outer: one Write at a time
  // Tells the writer thread, its only waiter, that there are bytes for it:
  // set until a wait consumes it, so a Set while it is set costs no system
  // call. Sets that come during a flush are seen by that flush: their bytes
  // were in the ring before they found the event set. Not a std semaphore:
  // without futexes its waits may miss a release.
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
  // The last flush ended with a write that wrote fewer bytes than asked,
  // and why (under FBufLock).
  bool FStalled = false;
  std::string FStallText;
  // Passes of a flush that wrote every byte they asked to (under FBufLock).
  std::uint64_t FPassesThrough = 0;
  // Callers' own state, under FWriterLock: calls dropped since the last
  // notice, when the first of them was, whether the last was cut, when a
  // person was last warned, and the end of the current hold with the
  // passes through at its start.
  std::int64_t FDropped = 0;
  platform::LocalTime FDropSince;
  bool FDropCut = false;
  std::optional<SteadyClock::time_point> FLastWarn;
  std::optional<SteadyClock::time_point> FHoldDeadline;
  std::uint64_t FHoldPasses = 0;
  const std::shared_ptr<TBoxState> FBox = std::make_shared<TBoxState>();
  const TQueuedWriteFileSettings FSettings;
  // The writer thread's own: the flushes of the current millisecond.
  SteadyClock::time_point FFlushWindow;
  int FFlushesInWindow = 0;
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
  FFileName = platform::ExpandFileName(fileName);
  FFileExt = ExtractFileExt(FFileName);
  // A folder that cannot be made shows itself at the first flush.
  platform::ForceDirectories(ExtractFileDir(FFileName));
}

std::int32_t TQueuedWriteFile::TCore::UsedCount() const {
  return FWritePos >= FReadPos ? FWritePos - FReadPos : N + FWritePos - FReadPos;
}

std::int32_t TQueuedWriteFile::TCore::FreeSpace() const {
  return FWritePos < FReadPos ? FReadPos - FWritePos - 1 : N + FReadPos - FWritePos - 1;
}

void TQueuedWriteFile::TCore::CopyIn(const char* Data, std::int32_t Count) {
  const std::int32_t toEnd = N - FWritePos;
  if (Count >= toEnd) {
    std::memcpy(&FRingBuffer[FWritePos], Data, static_cast<std::size_t>(toEnd));
    Data += toEnd;
    Count -= toEnd;
    FWritePos = 0;
  }
  if (Count > 0) {
    std::memcpy(&FRingBuffer[FWritePos], Data, static_cast<std::size_t>(Count));
    FWritePos += Count;
    Check(FWritePos <= N - 1);
  }
}

bool TQueuedWriteFile::TCore::WriteWithoutWake(const void* Data, std::int32_t Count) {
  if (Count <= 0) return false;
  std::lock_guard<std::mutex> writerLock(FWriterLock);
  return Put(static_cast<const char*>(Data), Count);
}

// Puts the call into the ring; true when the writer thread has yet to be
// woken for it. Only a ring that was empty wakes the writer: while bytes
// wait it is awake, or retries by itself after a failed or short flush.
bool TQueuedWriteFile::TCore::Put(const char* Data, std::int32_t Count) {
  // A call that fits into the ring goes in whole, so that the ring never
  // ends inside it and a rotation cannot split it between two files; only a
  // larger one goes in pieces.
  const bool whole = Count <= N - 1;
  std::string notice;
  if (FDropped > 0 && FSettings.DropNotice) {
    notice = FSettings.DropNotice(FDropped, FDropSince, FDropCut);
  }
  const auto noticeSize = static_cast<std::int32_t>(notice.size());
  std::int32_t Taken = 0;
  bool wake = false;
  do {
    std::string refusal;
    bool failed = false;
    bool full = false;
    std::uint64_t passes = 0;
    {
      std::lock_guard<std::mutex> bufLock(FBufLock);
      // The notice goes in only together with the call's first bytes.
      const std::int32_t room = FreeSpace() - (Taken == 0 ? noticeSize : 0);
      if (room > 0 && (!whole || room >= Count)) {
        if (UsedCount() == 0) wake = true;
        if (Taken == 0 && FDropped > 0) {
          CopyIn(notice.data(), noticeSize);
          FDropped = 0;
        }
        const std::int32_t n = std::min(room, Count - Taken);
        CopyIn(Data + Taken, n);
        Taken += n;
        FCallOpen = Taken < Count;
      } else {
        FSpaceEvent.Reset();
        full = true;
        failed = FFailed;
        passes = FPassesThrough;
        if (FFailed) {
          refusal = FFailText;
        } else if (FStalled) {
          refusal = FStallText;
        }
      }
    }
    if (full && HeldOnFullRing(Taken, failed, refusal, passes)) {
      // Dropped: the rest of the call never reaches the ring.
      if (FDropped++ == 0) FDropSince = platform::NowLocalTime();
      FDropCut = Taken > 0;
      std::lock_guard<std::mutex> bufLock(FBufLock);
      FCallOpen = false;
      break;
    }
  } while (Taken < Count);
  return wake;
}

// One pass that found the ring full: waits, shows the box or warns. True
// when the rest of the call is to be dropped.
bool TQueuedWriteFile::TCore::HeldOnFullRing(std::int32_t Taken, bool Failed,
                                             const std::string& Refusal, std::uint64_t Passes) {
  if (!FSettings.DropOnFailure && Failed) {
    FSettings.ShowErrorBox("Error", Refusal);
    return false;
  }
  // The writer thread learns of the bytes this call has put in so far.
  if (Taken > 0) FDataEvent.Set();
  if (!FSettings.DropOnFailure) {
    FSpaceEvent.Wait();
    return false;
  }
  const SteadyClock::time_point now = SteadyClock::now();
  // One hold lasts until the file has taken a whole pass: the calls held
  // meanwhile share its deadline, so that a caller's calls one after another
  // wait no longer in all than one call, and neither a refusal that is not
  // recorded yet nor a write that hangs extends it.
  if (!FHoldDeadline || Passes != FHoldPasses) {
    FHoldDeadline = now + std::chrono::milliseconds(FSettings.RetryIntervalMs);
    FHoldPasses = Passes;
  }
  if (!Refusal.empty()) {
    if (Failed) {
      ShowBoxAside(Refusal);
    } else {
      WarnRateLimited(Refusal);
    }
    if (FDropped > 0) return true;
  }
  if (now >= *FHoldDeadline) return true;
  // Woken early when room appears or a flush comes out short.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*FHoldDeadline - now);
  (void)FSpaceEvent.WaitFor(static_cast<int>(left.count()));
  return false;
}

void TQueuedWriteFile::TCore::WarnRateLimited(const std::string& Refusal) {
  const SteadyClock::time_point now = SteadyClock::now();
  if (FLastWarn && now - *FLastWarn < std::chrono::milliseconds(FSettings.WarnIntervalMs)) return;
  FLastWarn = now;
  if (FSettings.Warn) FSettings.Warn(Refusal);
}

// At most one box at a time, and a new one only once the file has failed
// again after the last was closed: a person is not buried in boxes.
void TQueuedWriteFile::TCore::ShowBoxAside(const std::string& Text) {
  if (!FSettings.ShowErrorBox) return;
  {
    std::lock_guard<std::mutex> lock(FBox->Lock);
    if (FBox->Open || FBox->Failures <= FBox->FailuresAtClose) return;
    FBox->Open = true;
  }
  try {
    std::thread([box = FBox, show = FSettings.ShowErrorBox, Text] {
      show("Error", Text);
      std::lock_guard<std::mutex> lock(box->Lock);
      box->Open = false;
      box->FailuresAtClose = box->Failures;
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: this box is not shown; a later call tries again.
    std::lock_guard<std::mutex> lock(FBox->Lock);
    FBox->Open = false;
  }
}

// True when bytes are left that the writer thread is to flush at once.
bool TQueuedWriteFile::TCore::Flush() {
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
      return false;
    }
  }
  platform::AppendFile file;
  bool created = false;
  if (const std::uint32_t code = file.Open(FFileName, created); code != 0) {
    throw Exception(std::string(created ? "Cannot create file \"" : "Cannot open file \"") +
                    FFileName + "\". " + SysErrorMessageAnsi(code));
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
  std::uint32_t shortCode = 0;
  bool shortWrite = false;
  // The pass's bytes are read outside the lock: callers only fill free
  // space, and these bytes are not free until FReadPos has moved past them.
  for (;;) {
    const std::int32_t toEnd = N - FReadPos;
    if (avail > toEnd) {
      const std::int32_t written = file.Write(&FRingBuffer[FReadPos], toEnd);
      if (written < toEnd) shortCode = platform::LastErrorCode();
      std::lock_guard<std::mutex> bufLock(FBufLock);
      FReadPos += written;
      if (written > 0) FSpaceEvent.Set();
      if (written < toEnd) {
        shortWrite = true;
        break;
      }
      Check(FReadPos == N);
      FReadPos = 0;
      // The file takes bytes again: callers need not drop theirs.
      FStalled = false;
      avail = UsedCount();
      callsEnd = !FCallOpen;
    }
    const std::int32_t written = file.Write(&FRingBuffer[FReadPos], avail);
    shortWrite = written < avail;
    if (shortWrite) shortCode = platform::LastErrorCode();
    const bool endsCall = callsEnd && !shortWrite;
    {
      std::lock_guard<std::mutex> bufLock(FBufLock);
      FReadPos += written;
      if (FReadPos >= N) {
        Check(FReadPos == N);
        FReadPos = 0;
      }
      if (written > 0) FSpaceEvent.Set();
      if (!shortWrite) {
        FStalled = false;
        ++FPassesThrough;
      }
      avail = UsedCount();
      callsEnd = !FCallOpen;
    }
    // A file over the size that ends inside a call keeps growing until the
    // call is complete in it.
    rotate = endsCall && RotateSize > 0 && file.Size() > RotateSize;
    if (avail == 0 || shortWrite || rotate) break;
  }
  // A file that takes no more bytes is rotated even inside a call: moving
  // the generations on is what may free room for the rest.
  if (shortWrite) rotate = RotateSize > 0 && file.Size() > RotateSize;
  file.Close();
  const bool rotated = rotate && Rotate();
  std::lock_guard<std::mutex> bufLock(FBufLock);
  FFailed = false;
  FStalled = shortWrite;
  if (shortWrite) {
    FStallText = "Cannot write file \"" + FFileName + "\". " + SysErrorMessageAnsi(shortCode);
    // A caller held on the full ring sees the refusal now.
    FSpaceEvent.Set();
  }
  // Callers that added bytes to a ring that was not empty did not wake the
  // writer thread; a new file may take what a full one refused.
  return UsedCount() > 0 && (!shortWrite || rotated);
}

// True when the file has been moved away.
bool TQueuedWriteFile::TCore::Rotate() {
  // Deletes and renames report nothing: a generation that does not exist
  // is simply not moved, and a file that cannot be moved keeps growing.
  const std::string base = FFileName.substr(0, FFileName.size() - FFileExt.size());
  const auto generation = [&](std::int32_t k) { return base + "." + std::to_string(k) + FFileExt; };
  if (FRotateCount <= 0) {
    const std::string backup = base + ".bak" + FFileExt;
    platform::RemoveFile(backup);
    return platform::RenameFile(FFileName, backup);
  }
  platform::RemoveFile(generation(FRotateCount));
  for (std::int32_t k = FRotateCount - 1; k >= 1; --k) {
    platform::RenameFile(generation(k), generation(k + 1));
  }
  return platform::RenameFile(FFileName, generation(1));
}

// True when the writer thread is to flush again at once.
bool TQueuedWriteFile::TCore::FlushSafe(bool Pause) {
  try {
    return Flush();
  } catch (const std::exception& e) {
    {
      std::lock_guard<std::mutex> bufLock(FBufLock);
      FFailText = e.what();
      FFailed = true;
      ++FBox->Failures;
      // A caller held on the full ring sees the failure now.
      FSpaceEvent.Set();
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

bool TQueuedWriteFile::TCore::StaysAwake() {
  const SteadyClock::time_point now = SteadyClock::now();
  if (now - FFlushWindow >= std::chrono::milliseconds(1)) {
    FFlushWindow = now;
    FFlushesInWindow = 0;
  }
  return ++FFlushesInWindow <= kAwakeFlushesPerMs;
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
  } else if (!(StaysAwake() && FDataEvent.Poll(kAwakeAfterFlush))) {
    FDataEvent.Wait();
  }
}

void TQueuedWriteFile::TCore::Execute() {
  bool again = false;
  while (!FTerminated) {
    if (!again) WaitForWork();
    again = FlushSafe(true);
  }
  // A rotation may leave bytes for one more flush into the new file.
  if (FlushSafe(false)) FlushSafe(false);
}

TQueuedWriteFile::TQueuedWriteFile(const std::string& FileName, std::int32_t RotateSize,
                                   std::int32_t RotateCount, std::int32_t BufferSize,
                                   TQueuedWriteFileSettings Settings)
    : FCore(std::make_shared<TCore>(FileName, RotateSize, RotateCount, BufferSize,
                                    std::move(Settings))),
      FWriterThread([core = FCore] {
        core->Execute();
        core->FThreadEnded.Set();
      }) {
  TLiveWriters& live = LiveWriters();
  std::lock_guard<std::mutex> lock(live.Lock);
  live.Cores.push_back(FCore);
}

TQueuedWriteFile::~TQueuedWriteFile() {
  {
    TLiveWriters& live = LiveWriters();
    std::lock_guard<std::mutex> lock(live.Lock);
    std::erase_if(live.Cores, [this](const std::weak_ptr<void>& core) {
      return core.expired() || core.lock() == FCore;
    });
  }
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
  // Outside the caller lock: the next caller need not wait for the wake-up.
  if (FCore->WriteWithoutWake(Data, Count)) WakeWriter();
  return Count;
}

bool TQueuedWriteFile::WriteWithoutWake(const void* Data, std::int32_t Count) {
  return FCore->WriteWithoutWake(Data, Count);
}

void TQueuedWriteFile::WakeWriter() { FCore->FDataEvent.Set(); }

void TQueuedWriteFile::SetHeader(std::string Text) {
  auto header = std::make_shared<const std::string>(std::move(Text));
  std::lock_guard<std::mutex> bufLock(FCore->FBufLock);
  FCore->FHeader = std::move(header);
}

std::string TQueuedWriteFile::FailText() const {
  std::lock_guard<std::mutex> bufLock(FCore->FBufLock);
  return FCore->FFailed ? FCore->FFailText : std::string();
}

std::string TQueuedWriteFile::RefusalText() const {
  std::lock_guard<std::mutex> bufLock(FCore->FBufLock);
  if (FCore->FFailed) return FCore->FFailText;
  return FCore->FStalled ? FCore->FStallText : std::string();
}

const std::string& TQueuedWriteFile::FileName() const { return FCore->FFileName; }

void TQueuedWriteFile::WaitForAllWritten(std::int32_t TimeoutMs) {
  std::vector<std::shared_ptr<TCore>> cores;
  {
    TLiveWriters& live = LiveWriters();
    std::lock_guard<std::mutex> lock(live.Lock);
    for (const std::weak_ptr<void>& weak : live.Cores) {
      if (std::shared_ptr<void> core = weak.lock()) {
        cores.push_back(std::static_pointer_cast<TCore>(std::move(core)));
      }
    }
  }
  const auto deadline = TCore::SteadyClock::now() + std::chrono::milliseconds(TimeoutMs);
  for (const std::shared_ptr<TCore>& core : cores) {
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(core->FBufLock);
        if (core->UsedCount() == 0 || core->FFailed || core->FStalled) break;
      }
      if (TCore::SteadyClock::now() >= deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace tarnex
