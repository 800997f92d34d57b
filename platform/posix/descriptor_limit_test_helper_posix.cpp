/*
 * Changes the process's soft limit on open descriptors for an object's lifetime, then puts the
 * former one back.
 */
#include <sys/resource.h>

#include <stdexcept>

#include "platform/descriptor_limit_test_helper.h"

namespace tarnex::platform {

ScopedDescriptorLimit::ScopedDescriptorLimit(std::uint64_t limit) {
  rlimit current{};
  if (::getrlimit(RLIMIT_NOFILE, &current) != 0) throw std::runtime_error("getrlimit failed");
  former_ = current.rlim_cur;
  // The hard limit stays as read; a value above it makes setrlimit fail and the constructor throw.
  current.rlim_cur = static_cast<rlim_t>(limit);
  if (::setrlimit(RLIMIT_NOFILE, &current) != 0) throw std::runtime_error("setrlimit failed");
}

ScopedDescriptorLimit::~ScopedDescriptorLimit() {
  rlimit current{};
  if (::getrlimit(RLIMIT_NOFILE, &current) != 0) return;
  current.rlim_cur = static_cast<rlim_t>(former_);
  (void)::setrlimit(RLIMIT_NOFILE, &current);
}

}  // namespace tarnex::platform
