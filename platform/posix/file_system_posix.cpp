/*
 * Path and file operations that report a system error through their return value.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/file_system.h"

namespace tarnex::platform {

// Narrow paths here are the name's bytes, as the system takes them.
std::string ExpandFileName(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(name, ec);
  // The clean-up is purely textual: "/a/b/../c" becomes "/a/c" even where b is a symbolic link. On
  // an error the name comes back unchanged.
  return ec ? name : full.lexically_normal().string();
}

bool ForceDirectories(const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // create_directories returns false for a folder that already exists, so the answer is whether a
  // directory is there now.
  return std::filesystem::is_directory(folder, ec);
}

bool FileExists(const std::string& name) {
  struct stat info {};
  return ::stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RemoveFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

// An existing file at `to` is replaced; a move to another file system fails.
bool RenameFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace tarnex::platform
