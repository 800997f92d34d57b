// The system's error codes for the file failures the tests provoke; POSIX
// and Windows tell them apart differently.
#pragma once

#include <cstdint>

namespace tarnex::test {

// A folder on the way to the file does not exist.
extern const std::uint32_t kErrorFolderMissing;
// A file stands where the path needs a folder.
extern const std::uint32_t kErrorNotAFolder;
// The path names a folder, not a file.
extern const std::uint32_t kErrorIsAFolder;
// Another holder has the file open for itself alone.
extern const std::uint32_t kErrorHeldByAnother;

}  // namespace tarnex::test
