// The host's named mutex: the object that a POS host holds for as long as it
// wants the driver to live, and the driver's wait for it beside a stop event.
//
// Where the system has named mutexes (Windows) this is one. POSIX has none;
// here the name stands for a lock file (HostMutexPath) and the mutex for a
// record lock on it (fcntl), so that a host in any language can hold it:
//  - the host creates the file, takes an exclusive (write) lock on the whole
//    file and writes "1" as its first byte; to release it writes "0" first,
//    then unlocks. The system drops the lock of a host that ends, so "1"
//    left in the file tells that the host ended while holding it. A host
//    that creates or opens the file and gets the exclusive lock at once
//    turns a "1" it finds into "0" before it unlocks: nobody held it;
//  - the driver opens the file read-only and asks for a shared (read) lock,
//    which it is given once no host holds the exclusive one.
// A host using flock(2) is not seen: the two kinds of lock do not meet.
//
// Thread safety: a HostMutex, a HostMutexOwner and a WaitEvent may each be
// used by one thread at a time, except WaitEvent::Set, which any thread may
// call at any time, also while another thread waits for the event.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarnex::platform {

// Results of WaitForHostMutexOrEvent, numbered as the system's wait for two
// objects (the mutex first, the event second) gives them.
inline constexpr std::uint32_t kWaitObject0 = 0;        // the mutex was taken
inline constexpr std::uint32_t kWaitObject1 = 1;        // the event was set
inline constexpr std::uint32_t kWaitAbandoned0 = 0x80;  // its holder ended holding it
inline constexpr std::uint32_t kWaitAbandoned1 = 0x81;
inline constexpr std::uint32_t kWaitTimeout = 0x102;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;

// The lock file that stands for the mutex name: a name beginning with "/"
// is the file's path itself; any other name is "/dev/shm/<name>.lock".
std::string HostMutexPath(const std::string& name);

// The host's mutex, opened with the right to wait for it only.
class HostMutex {
 public:
  struct Impl;
  explicit HostMutex(std::unique_ptr<Impl> impl);
  ~HostMutex();
  HostMutex(const HostMutex&) = delete;
  HostMutex& operator=(const HostMutex&) = delete;

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Opens the existing mutex of that name for waiting. Null when there is no
// such mutex or it cannot be opened (here: no regular file at its path, or
// one that cannot be read).
std::unique_ptr<HostMutex> OpenHostMutex(const std::string& name);

// A manual-reset event without name, not set at creation, that a thread can
// wait for together with a host mutex.
class WaitEvent {
 public:
  struct Impl;
  // Failure to get the system's resources for it raises std::system_error.
  WaitEvent();
  ~WaitEvent();
  WaitEvent(const WaitEvent&) = delete;
  WaitEvent& operator=(const WaitEvent&) = delete;

  // Sets the event; it stays set. Wakes a waiting thread at once.
  void Set();

  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Waits without a time limit until the mutex is taken or the event is set,
// whichever comes first; when both are, the mutex is reported. Returns
// kWaitObject0 (the mutex is now held by this process), kWaitAbandoned0 (held
// now, after its holder ended without releasing it), kWaitObject1 (the event)
// or kWaitFailed, at once, for a null mutex or when the system refuses the
// wait. A mutex taken stays held until the HostMutex is destroyed.
std::uint32_t WaitForHostMutexOrEvent(HostMutex* mutex, WaitEvent& event);

// The host's side: creates the mutex, holds and releases it. For the tests'
// and integrators' host tool and for hosts written in C++.
class HostMutexOwner {
 public:
  struct Impl;
  explicit HostMutexOwner(std::unique_ptr<Impl> impl);
  // Releases the mutex when it is held.
  ~HostMutexOwner();
  HostMutexOwner(const HostMutexOwner&) = delete;
  HostMutexOwner& operator=(const HostMutexOwner&) = delete;

  // Takes the mutex, waiting without a time limit while another process
  // holds it. Empty on success, else the reason.
  [[nodiscard]] std::string Acquire();
  // Releases the mutex held by Acquire. Empty on success, else the reason.
  [[nodiscard]] std::string Release();

  const std::string& path() const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Creates the mutex of that name, or opens it when it exists, without taking
// it; one that nobody holds starts afresh, without the held mark of a host
// that ended holding it. On failure returns null and stores the reason in
// `error`.
std::unique_ptr<HostMutexOwner> CreateHostMutex(const std::string& name, std::string& error);

}  // namespace tarnex::platform
