// Test hook for servers that must cope with running out of descriptors: a
// low soft limit on open descriptors for the whole process while it lives.
// Not for production code.
#pragma once

#include <cstdint>

namespace tarnex::platform {

class ScopedDescriptorLimit {
 public:
  // Sets the soft limit to `limit`; the destructor restores the former one.
  explicit ScopedDescriptorLimit(std::uint64_t limit);
  ~ScopedDescriptorLimit();
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

 private:
  std::uint64_t former_ = 0;
};

}  // namespace tarnex::platform
