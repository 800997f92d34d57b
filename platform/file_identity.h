// What tells one state of a file from another without reading it: which
// file the path names and when and how it was last changed. For caches that
// must see every rewrite of a file. Safe from any thread; keeps no state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnex::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // last change of the bytes, since 1970 UTC
  std::int64_t changedNs = 0;   // last change of the bytes or the file's entry
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at the path, following links; nothing when it
// cannot be read (a missing file, for instance).
std::optional<FileIdentity> IdentityOf(const std::string& path);

}  // namespace tarnex::platform
