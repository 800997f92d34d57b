// Appends bytes to one file without making its callers wait for the disk.
// A caller copies its bytes into a ring in memory and returns; the writer's
// own thread moves them to the file, starts every new or empty file with
// the header, and rotates the file into numbered generations once it has
// grown over the rotation size. While the file cannot be written the bytes
// stay in the ring; a caller is held only when the ring has no room for its
// bytes, and then, when the last flush failed, it shows the error box after
// each pass until there is room (or, with DropOnFailure, its bytes are
// dropped after a bounded wait and the box is shown by a thread of its
// own). The writer thread is woken when the ring goes from empty to not
// empty; bytes that arrive while it is awake join the flush that runs. It
// retries by itself at a fixed interval while bytes wait and its last flush
// failed or wrote short.
//
// Thread safety: Write and SetHeader may be called from any number of
// threads; the bytes of one Write reach one file contiguously (a rotation
// waits for the end of the call), and those of different calls in the order
// in which they got the writer's caller lock.
// The owner ensures that no call runs during or after destruction. Lock
// order: the caller lock, then the buffer lock; the writer thread takes only
// the buffer lock, never during file input or output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/clock.h"

namespace tarnex {

// The waits of the writer, and the error box; the defaults are the
// production ones, tests shorten them.
struct TQueuedWriteFileSettings {
  // Shows the box of a failed flush to a caller on a full ring, and returns
  // once it is closed; with DropOnFailure it is called by a thread of its
  // own, which may outlive the writer. The default is platform::ShowErrorBox.
  std::function<void(const std::string& Title, const std::string& Text)> ShowErrorBox;
  // How long the writer thread pauses after a failed flush before it tries
  // again, unless new bytes arrive first; also its retry interval while
  // bytes wait after a flush that failed or wrote short.
  std::int32_t RetryIntervalMs = 2000;
  // How long Destroy waits for the writer thread; a thread still running
  // then is abandoned (it ends by itself and frees what it uses).
  std::int32_t ThreadEndWaitMs = 10000;
  // A call that finds the ring full waits for room until RetryIntervalMs
  // after the first call held since the file last took a whole pass, then
  // its bytes are dropped: calls held one after another wait no longer in
  // all than one, and past that deadline a call that finds no room is
  // dropped at once, whether or not a refusal is recorded yet (a write may
  // hang). While dropped calls are pending and the file
  // refuses bytes (the last flush failed or wrote short), later calls that
  // find no room are dropped at once too. Bytes already in the ring are
  // never dropped. After a failed flush the box is shown by a thread of its
  // own, at most one at a time, and again only once the file has failed
  // anew after it was closed. Off: the box holds.
  bool DropOnFailure = false;
  // With DropOnFailure: tells a person why the file takes no bytes (a write
  // wrote short) without holding the caller, at most once per
  // WarnIntervalMs. The default writes "Error: " and the text to the
  // debugger output, and the text to the system log.
  std::function<void(const std::string& Text)> Warn;
  std::int32_t WarnIntervalMs = 3000;
  // With DropOnFailure: the bytes put into the ring ahead of the first call
  // that finds room after calls were dropped, so that the file tells where,
  // how many and since when. Cut: the last dropped call had put some of its
  // bytes in already. Empty: nothing is put in.
  std::function<std::string(std::int64_t Dropped, const platform::LocalTime& Since, bool Cut)>
      DropNotice;

  TQueuedWriteFileSettings();
};

class TQueuedWriteFile {
 public:
  static constexpr std::int32_t MaxRotateCount = 999;

  // A writer for FileName (made a full path; its missing folders are
  // created, failures ignored) with a ring of BufferSize bytes, of which
  // BufferSize - 1 can be used. RotateSize 0 or less never rotates;
  // RotateCount above 999 keeps 999 generations, 0 or less keeps one copy
  // named "<base>.bak<ext>". Touches no file; its thread is running.
  TQueuedWriteFile(const std::string& FileName, std::int32_t RotateSize, std::int32_t RotateCount,
                   std::int32_t BufferSize,
                   TQueuedWriteFileSettings Settings = TQueuedWriteFileSettings());
  // Writes what is still in the ring, waiting at most ThreadEndWaitMs for the
  // writer thread; a thread that has not ended by then is abandoned, and the
  // bytes it has not written yet may still reach the file or be lost.
  ~TQueuedWriteFile();
  TQueuedWriteFile(const TQueuedWriteFile&) = delete;
  TQueuedWriteFile& operator=(const TQueuedWriteFile&) = delete;

  // Copies Count bytes into the ring and returns Count (nothing for a Count
  // of 0 or less). Waits only while the ring has no room for them; a call
  // of more than BufferSize - 1 bytes goes in pieces and waits between them.
  // With DropOnFailure the rest of the bytes may be dropped (see there).
  // Raises only when an invariant of the ring is broken ("Assertion failure").
  std::int32_t Write(const void* Data, std::int32_t Count);

  // Write for a caller that holds a lock of its own around it: instead of
  // waking the writer thread, returns true when the caller is to call
  // WakeWriter once it has let go of that lock, so that no one waits behind
  // the wake-up.
  bool WriteWithoutWake(const void* Data, std::int32_t Count);
  void WakeWriter();

  // Replaces the header written first into each new or empty file that the
  // writer thread opens from now on; empty means none.
  void SetHeader(std::string Text);

  // The message of the last flush when it failed ("Cannot create file" or
  // "Cannot open file", the full name in double quotes, ". " and the
  // system's reason); empty once a flush has run through.
  std::string FailText() const;

  // Why the file refuses bytes: FailText, or after a flush whose last write
  // wrote short "Cannot write file", the full name in double quotes, ". "
  // and the system's reason. Empty while the file takes bytes.
  std::string RefusalText() const;

  // The file's full path.
  const std::string& FileName() const;

  // Waits, at most TimeoutMs in all, until every writer alive has put its
  // ring's bytes in its file or found the file refusing them. For the end
  // of a process that leaves writers undestroyed, whose bytes would be lost.
  static void WaitForAllWritten(std::int32_t TimeoutMs);

 private:
  struct TCore;
  std::shared_ptr<TCore> FCore;
  std::thread FWriterThread;
};

}  // namespace tarnex
