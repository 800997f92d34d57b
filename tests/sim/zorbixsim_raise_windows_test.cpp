// The simulator's exceptions on demand where a library raises structured
// exceptions into its caller: only a trap of the calling thread sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/trapped_call.h"
#include "platform/fault_trap.h"
#include "sim/sim_library.h"

namespace tarnex {
namespace {

using Lines = std::vector<std::string>;
using test::Sim;

struct Call {
  const Sim* sim;
  std::int32_t handle;
};

TEST(Sim, RaisesStructuredExceptionsOnDemand) {
  Sim sim("throw.zxAuthRequest = Access violation\nthrow_int.zxGetAuthResult = 5\n");
  Call call{&sim, sim.Init()};
  std::string message;
  EXPECT_FALSE(platform::RunTrapped(
      [](void* p) {
        const Call& c = *static_cast<Call*>(p);
        (void)c.sim->Request(c.handle, "1 1 1 1");
      },
      &call, message));
  EXPECT_EQ(message, "Access violation");
  EXPECT_FALSE(platform::RunTrapped(
      [](void* p) {
        const Call& c = *static_cast<Call*>(p);
        (void)c.sim->Result(c.handle);
      },
      &call, message));
  EXPECT_EQ(message, "External exception 0xE05A5802");
  EXPECT_EQ(sim.gateway.Journal(), Lines{"1 1 1 1"});
}

// A fault strikes first, before the call's trace line, inside the library.
TEST(Sim, FaultsOnDemand) {
  struct Row {
    std::string kind, name;
  } rows[] = {
      {"null_write", "Access violation at address 0x"},
      {"divide_by_zero", "Division by zero (0xC0000094) at address 0x"},
      {"illegal_instruction", "Illegal instruction (0xC000001D) at address 0x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    Sim sim("fault.zxAuthRequest = " + row.kind + "\n");
    const std::int32_t h = sim.Init();
    const auto request = sim.Get<TzxAuthRequest>("zxAuthRequest");
    const std::string message = test::FaultOfCall(request, h, 15, "1 1 1 1");
    EXPECT_EQ(message.rfind(row.name, 0), 0u) << message;
    EXPECT_TRUE(message.find(" in module 'zorbixssl.dll'") != std::string::npos) << message;
    EXPECT_EQ(sim.gateway.Calls().back(), "zxInitInstance " + sim.cfg());
    EXPECT_EQ(sim.gateway.Journal(), Lines{});
    EXPECT_EQ(test::FaultOfCall(sim.Get<TzxGetAuthResult>("zxGetAuthResult"), h), test::kNoFault);
  }
}

}  // namespace
}  // namespace tarnex
