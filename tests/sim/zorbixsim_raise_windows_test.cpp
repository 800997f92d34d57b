// The simulator's exceptions on demand where a library raises structured
// exceptions into its caller: only a trap of the calling thread sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/trapped_call.h"
#include "sim/sim_library.h"

namespace tarnex {
namespace {

using Lines = std::vector<std::string>;
using test::Sim;

TEST(Sim, RaisesStructuredExceptionsOnDemand) {
  Sim sim("throw.zxAuthRequest = Access violation\nthrow_int.zxGetAuthResult = 5\n");
  const std::int32_t h = sim.Init();
  EXPECT_EQ(test::FaultOfCall(sim.Get<TzxAuthRequest>("zxAuthRequest"), h, 15, "1 1 1 1"),
            "Access violation");
  EXPECT_EQ(test::FaultOfCall(sim.Get<TzxGetAuthResult>("zxGetAuthResult"), h),
            "External exception 0xE05A5802");
  EXPECT_EQ(sim.gateway.Journal(), Lines{"1 1 1 1"});
}

}  // namespace
}  // namespace tarnex
