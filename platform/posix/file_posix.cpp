#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/file.h"

namespace tarnex::platform {
namespace {

// Whether the descriptor's file is still the one the path names: a holder
// may have moved it aside while this waited for it.
bool StillNamedBy(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

std::uint32_t AppendFile::Open(const std::string& path, bool& created) {
  Close();
  created = false;
  for (;;) {
    // O_APPEND: every write lands whole at the end, whoever else appends.
    handle_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (handle_ >= 0) return 0;
    // A missing file, or a missing folder on the way to it, is created.
    if (errno != ENOENT && errno != ENOTDIR) return static_cast<std::uint32_t>(errno);
    created = true;
    handle_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle_ >= 0) return 0;
    // Another program created it in between: open that one.
    if (errno != EEXIST) return static_cast<std::uint32_t>(errno);
    created = false;
  }
}

std::uint32_t AppendFile::OpenExclusive(const std::string& path, bool& created,
                                        std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (const std::uint32_t error = Open(path, created)) return error;
    const int fd = static_cast<int>(handle_);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (StillNamedBy(fd, path)) return 0;
    } else if (errno != EWOULDBLOCK && errno != EINTR) {
      const auto error = static_cast<std::uint32_t>(errno);
      Close();
      return error;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      Close();
      return EWOULDBLOCK;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Close();
  }
}

std::int64_t AppendFile::Size() const {
  struct stat info {};
  if (handle_ < 0 || ::fstat(static_cast<int>(handle_), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::int32_t AppendFile::Write(const void* data, std::int32_t count) {
  const char* p = static_cast<const char*>(data);
  std::int32_t done = 0;
  while (handle_ >= 0 && done < count) {
    const ssize_t n =
        ::write(static_cast<int>(handle_), p + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

void AppendFile::Close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace tarnex::platform
