/*
 * Counts the entries of /proc/self/fd, including the descriptor that the listing itself holds
 * open.
 */
#include <filesystem>

#include "platform/open_handles_test_helper.h"

namespace tarnex::platform {

std::size_t OpenHandleCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

}  // namespace tarnex::platform
