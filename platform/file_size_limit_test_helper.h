// Test hook for writers that must cope with a full disk: while an object
// lives, no file of this process (nor of a child started meanwhile) grows
// beyond the limit; a write that would is cut short or fails as on a full
// disk, without ending the process. Not for production code.
#pragma once

#include <cstdint>

namespace tarnex::platform {

class FileSizeLimit {
 public:
  // False where the system has no such limit (Windows): the object then
  // limits nothing, and a test that needs it is skipped.
  static bool Supported();

  explicit FileSizeLimit(std::int64_t bytes);
  // Lifts the limit again: the files take bytes as before.
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::int64_t previous_ = -1;
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace tarnex::platform
