// The host tool (sim/hosthold, "tarnexhost") run as the host's side of the
// named mutex. Header-only: the tool's path, TARNEX_HOST_TOOL, is given to
// the test programs that use it. Not thread-safe.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/child_process.h"
#include "common/host_mutex_name.h"

namespace tarnex::test {

class HostTool {
 public:
  // Creates the mutex `path` (a HostMutexName), and takes it when `hold`.
  HostTool(const std::string& path, bool hold)
      : tool_(TARNEX_HOST_TOOL,
              hold ? std::vector<std::string>{path, "hold"} : std::vector<std::string>{path}) {
    EXPECT_EQ(tool_.ReadLine(), "created " + path);
    if (hold) {
      EXPECT_EQ(tool_.ReadLine(), "held");
    }
  }

  void Release() {
    tool_.WriteLine("release");
    EXPECT_EQ(tool_.ReadLine(), "released");
  }

  // Ends the tool at once, holding what it holds.
  void Die() {
    tool_.WriteLine("die");
    EXPECT_EQ(tool_.Wait(), 3);
  }

 private:
  ChildProcess tool_;
};

}  // namespace tarnex::test
