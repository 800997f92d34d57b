// Shared fixtures of the tests: temporary folders and whole-file reads and
// writes. Real files only; nothing here is mocked.
#pragma once

#include <filesystem>
#include <string>

namespace tarnex::test {

// A fresh, empty folder removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file's content with the bytes given.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace tarnex::test
