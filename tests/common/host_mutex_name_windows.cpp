#include "common/host_mutex_name.h"

namespace tarnex::test {

// A mutex name holds no backslash.
std::string HostMutexName(const TempDir& dir, const std::string& name) {
  return "TarnexTest." + dir.path().filename().string() + "." + name;
}

}  // namespace tarnex::test
