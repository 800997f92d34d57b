/*
 * Keeps a named pipe full so that others' writes to it block, then drains it on demand. The
 * constructor counts the filler it writes, and Release reads that much ahead of the bytes it
 * returns.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "platform/stalled_file_test_helper.h"

namespace tarnex::platform {

StalledFile::StalledFile(const std::string& path) {
  if (::mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
  // Opened for both directions, so that neither this open nor a writer's
  // waits for the other side.
  fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot open the pipe");
  std::vector<char> chunk(4096, '#');
  // Halving from 4096 down to 1 fills the room that a larger write could not use.
  for (std::size_t size = chunk.size(); size > 0; size /= 2) {
    while (::write(fd_, chunk.data(), size) == static_cast<ssize_t>(size)) filler_ += size;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

StalledFile::~StalledFile() { ::close(fd_); }

std::string StalledFile::Release(std::size_t count) {
  std::string bytes(filler_ + count, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The filler is gone, so a later call waits for its own `count` bytes alone.
  filler_ = 0;
  return bytes.substr(bytes.size() - count);
}

}  // namespace tarnex::platform
