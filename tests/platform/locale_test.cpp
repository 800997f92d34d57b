#include "platform/locale.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnex::platform {
namespace {

int Sign(int order) { return (order > 0) - (order < 0); }

struct CompareCase {
  std::string left;
  std::string right;
  int ignoreCase;
};

TEST(PlatformLocale, CompareTextIgnoreCase) {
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
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.left + " | " + c.right);
    EXPECT_EQ(Sign(CompareTextIgnoreCase(c.left, c.right)), c.ignoreCase);
    EXPECT_EQ(Sign(CompareTextIgnoreCase(c.right, c.left)), -c.ignoreCase);
  }
}

TEST(PlatformLocale, CompareTextCollateTakesCase) {
  EXPECT_EQ(CompareTextCollate("abc", "abc"), 0);
  EXPECT_NE(CompareTextCollate("abc", "ABC"), 0);
  EXPECT_LT(CompareTextCollate("abc", "abd"), 0);
  EXPECT_GT(CompareTextCollate("abd", "abc"), 0);
  EXPECT_NE(CompareTextCollate(std::string("a\0b", 3), std::string("a\0c", 3)), 0);
}

}  // namespace
}  // namespace tarnex::platform
