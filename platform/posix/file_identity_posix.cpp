/*
 * Condenses one stat call on a path into device, inode, size and two times. Symbolic links are
 * followed, and a failed call gives nullopt.
 */
#include <sys/stat.h>

#include "platform/file_identity.h"

namespace tarnex::platform {
namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  // 2 s and 5 ns give 2000000005; the cast comes first so that the product is 64-bit.
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino),
                      static_cast<std::int64_t>(info.st_size), Nanoseconds(info.st_mtim),
                      Nanoseconds(info.st_ctim)};
}

}  // namespace tarnex::platform
