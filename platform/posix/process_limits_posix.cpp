/*
 * Raises the soft limit on open descriptors to the hard limit, which needs no privilege.
 */
#include <sys/resource.h>

#include "platform/process_limits.h"

namespace tarnex::platform {

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace tarnex::platform
