// The simulator's exceptions and faults on demand where a library raises
// C++ exceptions into its caller and faults are signals.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/trapped_call.h"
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

// A fault strikes first, before the call's trace line; a call with a handle
// takes it from the handle's file.
TEST(Sim, FaultsOnDemand) {
  if (test::SanitizerKeepsFaultSignals()) GTEST_SKIP() << test::kSanitizerKeepsFaultSignals;
  struct Row {
    std::string kind, signal;
  } rows[] = {
      {"null_write", "(SIGSEGV)"},
      {"divide_by_zero", "(SIGFPE)"},
      {"illegal_instruction", "(SIGILL)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    Sim sim("fault.zxAuthRequest = " + row.kind + "\n");
    const std::int32_t h = sim.Init();
    const auto request = sim.Get<TzxAuthRequest>("zxAuthRequest");
    const std::string message = test::FaultOfCall(request, h, 15, "1 1 1 1");
    EXPECT_TRUE(message.find(row.signal) != std::string::npos) << message;
    EXPECT_TRUE(message.find(" in module 'zorbixssl.dll'") != std::string::npos) << message;
    EXPECT_EQ(sim.gateway.Calls().back(), "zxInitInstance " + sim.cfg());
    EXPECT_EQ(sim.gateway.Journal(), Lines{});
    EXPECT_EQ(test::FaultOfCall(sim.Get<TzxGetAuthResult>("zxGetAuthResult"), h), test::kNoFault);
  }
}

}  // namespace
}  // namespace tarnex
