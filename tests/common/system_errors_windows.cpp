/*
 * The Win32 codes of the provoked file failures; a missing folder and a file in its place share
 * one code.
 */
#include <windows.h>

#include "common/system_errors.h"

namespace tarnex::test {

const std::uint32_t kErrorFolderMissing = ERROR_PATH_NOT_FOUND;
const std::uint32_t kErrorNotAFolder = ERROR_PATH_NOT_FOUND;
const std::uint32_t kErrorIsAFolder = ERROR_ACCESS_DENIED;
const std::uint32_t kErrorHeldByAnother = ERROR_SHARING_VIOLATION;

}  // namespace tarnex::test
