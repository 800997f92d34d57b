// The simulator's faults on demand: real processor faults inside the
// library, which the fault trap turns into each platform's message.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/gateway_fault_texts.h"
#include "common/trapped_call.h"
#include "sim/sim_library.h"

namespace tarnex {
namespace {

using Lines = std::vector<std::string>;
using test::Sim;

// A fault strikes first, before the call's trace line; a call with a handle
// takes it from the handle's file.
TEST(Sim, FaultsOnDemand) {
  if (test::SanitizerKeepsFaultSignals()) GTEST_SKIP() << test::kSanitizerKeepsFaultSignals;
  struct Row {
    std::string kind;
    const std::string& fault;
  } rows[] = {
      {"null_write", test::kNullWriteFault},
      {"divide_by_zero", test::kDivisionFault},
      {"illegal_instruction", test::kIllegalInstructionFault},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    Sim sim("fault.zxAuthRequest = " + row.kind + "\n");
    const std::int32_t h = sim.Init();
    const auto request = sim.Get<TzxAuthRequest>("zxAuthRequest");
    const std::string message = test::FaultOfCall(request, h, 15, "1 1 1 1");
    EXPECT_TRUE(std::regex_match(message, std::regex(row.fault))) << message;
    EXPECT_EQ(sim.gateway.Calls().back(), "zxInitInstance " + sim.cfg());
    EXPECT_EQ(sim.gateway.Journal(), Lines{});
    EXPECT_EQ(test::FaultOfCall(sim.Get<TzxGetAuthResult>("zxGetAuthResult"), h), test::kNoFault);
  }
}

}  // namespace
}  // namespace tarnex
