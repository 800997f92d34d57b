// The name a test gives a host mutex of its own: on POSIX a lock file in the
// test's folder, on Windows a name of the system's mutex namespace, made
// unique by the folder.
#pragma once

#include <string>

#include "common/test_util.h"

namespace tarnex::test {

std::string HostMutexName(const TempDir& dir, const std::string& name);

}  // namespace tarnex::test
