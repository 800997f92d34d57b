/*
 * Counts the handles this process has open; 0 means the query failed.
 */
#include <windows.h>

#include "platform/open_handles_test_helper.h"

namespace tarnex::platform {

std::size_t OpenHandleCount() {
  DWORD count = 0;
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return 0;
  return count;
}

}  // namespace tarnex::platform
