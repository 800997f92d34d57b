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

// Exceptions the library throws and catches itself stay inside it.
TEST(Sim, ThrowsAndCatchesOnDemand) {
  Sim sim("caught.zxAuthRequest = delphi\ncaught.zxGetAuthResult = msvc\n");
  const std::int32_t h = sim.Init();
  EXPECT_EQ(sim.Request(h, "1 1 1 1"), "0 \"Approved\"");
  EXPECT_NE(sim.Result(h), "<null>");
  EXPECT_EQ(sim.gateway.Journal(), Lines{"1 1 1 1"});
}

// The library's cleanup has written its line by the time its exception
// reaches the caller.
TEST(Sim, ThrowsThroughItsCleanupOnDemand) {
  Sim sim("finally.zxGetAuthReceipt = Printer jammed\n");
  const std::int32_t h = sim.Init();
  try {
    sim.Receipt(h);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Printer jammed");
  }
  const Lines calls = sim.gateway.Calls();
  EXPECT_EQ(Lines(calls.end() - 2, calls.end()),
            (Lines{"zxGetAuthReceipt 1", "finally zxGetAuthReceipt"}));
}

}  // namespace
}  // namespace tarnex
