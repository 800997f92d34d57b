// Test hook for writers that must cope with a file that takes no bytes for a
// while: a file name at which every write blocks until the test releases
// it. Not for production code.
#pragma once

#include <cstddef>
#include <string>

namespace tarnex::platform {

// A named pipe at the path whose buffer is kept full, so that a program
// that opens the name and writes to it is held inside the write.
class StalledFile {
 public:
  explicit StalledFile(const std::string& path);
  ~StalledFile();
  StalledFile(const StalledFile&) = delete;
  StalledFile& operator=(const StalledFile&) = delete;

  // Lets writes through: reads the filler back, then waits for `count`
  // bytes written by others and returns them.
  std::string Release(std::size_t count);

 private:
  int fd_ = -1;
  std::size_t filler_ = 0;
};

}  // namespace tarnex::platform
