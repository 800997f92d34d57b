/*
 * The errno values of the provoked file failures, a different one for each failure.
 */
#include <cerrno>

#include "common/system_errors.h"

namespace tarnex::test {

const std::uint32_t kErrorFolderMissing = ENOENT;
const std::uint32_t kErrorNotAFolder = ENOTDIR;
const std::uint32_t kErrorIsAFolder = EISDIR;
const std::uint32_t kErrorHeldByAnother = EWOULDBLOCK;

}  // namespace tarnex::test
