/*
 * Checks the text form of fixed bytes, then the form and distinctness of freshly made GUIDs.
 */
#include "support/uGuid.h"

#include <gtest/gtest.h>

#include <set>

#include "common/guid_form.h"

namespace tarnex {
namespace {

TEST(Guid, FormatsBytesInOrderAsUpperCaseRegistryForm) {
  // The bytes are printed as they stand, with no swapping in the first three groups.
  const std::array<std::uint8_t, 16> bytes = {0x6E, 0xA1, 0xEC, 0xE2, 0xA3, 0x05, 0x4B, 0xB4,
                                              0xA2, 0xBA, 0x0E, 0x28, 0x74, 0x07, 0x6A, 0x83};
  EXPECT_EQ(FormatGuid(bytes), "{6EA1ECE2-A305-4BB4-A2BA-0E2874076A83}");
}

TEST(Guid, NewGuidsAreVersion4AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string guid = CreateGuidString();
    // 32 digits, 4 hyphens and 2 braces.
    EXPECT_EQ(guid.size(), 38u);
    EXPECT_TRUE(test::IsNewGuid(guid)) << guid;
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace tarnex
