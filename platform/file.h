// A file opened to append bytes at its end, for one thread at a time. Each
// write lands whole at the file's end as it is then, whoever else appends.
//
// Thread safety: one object per thread; distinct objects may be used from
// different threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarnex::platform {

class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile() { Close(); }
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens an existing file for reading and writing, positioned at its end,
  // or creates a missing one. Returns 0 on success, else the system's error
  // code (for platform::SystemErrorMessage); `created` tells whether the
  // file was, or was to be, created rather than opened.
  // Other programs may read and write the file while it is open.
  [[nodiscard]] std::uint32_t Open(const std::string& path, bool& created);

  // The same, but no other program opens the file while it is open here, so
  // that all that is written between this and Close follows on one piece;
  // while another holds it so, this waits up to `patience` and then gives
  // that refusal. Only renaming and deleting stay open to others (on
  // Windows; POSIX never bars them): a full file may be moved aside while
  // it is held. Programs that do not open it this way are not held off on
  // POSIX, where the exclusion is a lock that only such opens take.
  [[nodiscard]] std::uint32_t OpenExclusive(const std::string& path, bool& created,
                                            std::chrono::milliseconds patience);

  // The file's size in bytes; -1 when it cannot be read.
  [[nodiscard]] std::int64_t Size() const;

  // Appends the bytes. Returns how many were written: fewer than count when
  // the system refused the rest (a full disk, for instance); LastErrorCode
  // (platform/os_error.h) then tells why, until the next platform call.
  std::int32_t Write(const void* data, std::int32_t count);

  // Closes the file; does nothing when it is not open.
  void Close();

 private:
  // The system's handle of the open file: a descriptor here, a HANDLE on
  // Windows; -1 (also INVALID_HANDLE_VALUE) while closed.
  std::intptr_t handle_ = -1;
};

}  // namespace tarnex::platform
