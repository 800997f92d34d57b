/*
 * Looks up addresses that belong to no module and checks that the lookup fails without touching
 * its output.
 */
#include "platform/module_info.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarnex::platform {
namespace {

TEST(ModuleInfo, AddressInNoModuleIsNotFound) {
  ModuleRegion region{1, "unchanged"};
  for (std::uintptr_t address : {std::uintptr_t{0}, std::uintptr_t{0x1234}}) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(FindModuleRegion(address, region));
    EXPECT_EQ(region.base, 1u);
    EXPECT_EQ(region.path, "unchanged");
  }
  // Unlike the two addresses above, this one is mapped memory.
  int onTheStack = 0;
  EXPECT_FALSE(FindModuleRegion(reinterpret_cast<std::uintptr_t>(&onTheStack), region));
}

}  // namespace
}  // namespace tarnex::platform
