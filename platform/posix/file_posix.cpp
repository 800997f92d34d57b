#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file.h"

namespace tarnex::platform {

std::uint32_t AppendFile::Open(const std::string& path, bool& created) {
  Close();
  created = false;
  for (;;) {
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
