// The simulator's exceptions on demand where a library raises C++
// exceptions into its caller.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/sim_library.h"

namespace tarnex {
namespace {

using Lines = std::vector<std::string>;
using test::Sim;

TEST(Sim, ThrowsOnDemand) {
  Sim sim("throw.zxAuthRequest = Access violation\nthrow_int.zxGetAuthResult = 5\n");
  const std::int32_t h = sim.Init();
  try {
    sim.Request(h, "1 1 1 1");
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Access violation");
  }
  EXPECT_THROW(sim.Result(h), int);
  EXPECT_EQ(sim.gateway.Journal(), Lines{"1 1 1 1"});
}

}  // namespace
}  // namespace tarnex
