/*
 * Checks the two text comparisons with cases that hold in any locale: one ignores case, the other
 * takes it into account, and both look past a zero byte.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/locale_cases.h"

namespace tarnex::platform {
namespace {

using test::CompareCase;

TEST(PlatformLocale, CompareTextIgnoreCase) {
  // The explicit lengths keep the zero byte in the text; built from the bare literal, the string
  // would end before it.
  const CompareCase cases[] = {
      {"abc", "ABC", 0},
      {"abc", "abd", -1},
      {"a", "B", -1},
      {"B", "a", 1},
      {"ab", "abc", -1},
      {"", "", 0},
      {"", "a", -1},
      {std::string("a\0b", 3), std::string("A\0B", 3), 0},
      {std::string("a\0b", 3), std::string("a\0c", 3), -1},
      {"a", std::string("a\0", 2), -1},
  };
  test::ExpectCompareIgnoreCase(cases);
}

TEST(PlatformLocale, CompareTextCollateTakesCase) {
  EXPECT_EQ(CompareTextCollate("abc", "abc"), 0);
  // Which case sorts first depends on the locale, so only inequality is demanded.
  EXPECT_NE(CompareTextCollate("abc", "ABC"), 0);
  EXPECT_LT(CompareTextCollate("abc", "abd"), 0);
  EXPECT_GT(CompareTextCollate("abd", "abc"), 0);
  EXPECT_NE(CompareTextCollate(std::string("a\0b", 3), std::string("a\0c", 3)), 0);
}

}  // namespace
}  // namespace tarnex::platform
