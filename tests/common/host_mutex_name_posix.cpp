/*
 * Places a test's mutex in a lock file inside its own folder.
 */
#include "common/host_mutex_name.h"

namespace tarnex::test {

std::string HostMutexName(const TempDir& dir, const std::string& name) {
  return dir.file(name + ".lock");
}

}  // namespace tarnex::test
