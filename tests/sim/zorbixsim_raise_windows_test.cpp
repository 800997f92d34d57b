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

// Exceptions the library raises and takes itself are none of the trap's
// business: the calls answer as usual.
TEST(Sim, RaisesAndCatchesStructuredExceptionsOnDemand) {
  Sim sim("caught.zxAuthRequest = delphi\ncaught.zxGetAuthResult = msvc\n");
  const std::int32_t h = sim.Init();
  EXPECT_EQ(test::FaultOfCall(sim.Get<TzxAuthRequest>("zxAuthRequest"), h, 15, "1 1 1 1"),
            test::kNoFault);
  EXPECT_EQ(test::FaultOfCall(sim.Get<TzxGetAuthResult>("zxGetAuthResult"), h), test::kNoFault);
  EXPECT_EQ(sim.Request(h, "1 1 2 2"), "0 \"Approved\"");
  EXPECT_EQ(sim.gateway.Journal(), (Lines{"1 1 1 1", "1 1 2 2"}));
}

// The library's termination handler has written its line by the time the
// trapped call fails.
TEST(Sim, RaisesThroughItsTerminationHandlerOnDemand) {
  Sim sim("finally.zxGetAuthReceipt = Printer jammed\n");
  const std::int32_t h = sim.Init();
  EXPECT_EQ(test::FaultOfCall(sim.Get<TzxGetAuthReceipt>("zxGetAuthReceipt"), h), "Printer jammed");
  const Lines calls = sim.gateway.Calls();
  EXPECT_EQ(Lines(calls.end() - 2, calls.end()),
            (Lines{"zxGetAuthReceipt 1", "finally zxGetAuthReceipt"}));
}

}  // namespace
}  // namespace tarnex
