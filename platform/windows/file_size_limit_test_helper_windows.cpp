#include "platform/file_size_limit_test_helper.h"

namespace tarnex::platform {

// Windows has no per-process limit on file sizes; a full disk cannot be
// made for one process.
bool FileSizeLimit::Supported() { return false; }
FileSizeLimit::FileSizeLimit(std::int64_t) {}
FileSizeLimit::~FileSizeLimit() = default;

}  // namespace tarnex::platform
