// Test hook for the program's version data: lets a test see how callers
// behave when the program carries none. Not for production code.
#pragma once

namespace tarnex::platform {

// While an instance lives, ReadProgramVersionData reports no version data
// in every thread. Instances must not overlap.
class ScopedNoVersionData {
 public:
  ScopedNoVersionData();
  ~ScopedNoVersionData();
  ScopedNoVersionData(const ScopedNoVersionData&) = delete;
  ScopedNoVersionData& operator=(const ScopedNoVersionData&) = delete;
};

}  // namespace tarnex::platform
