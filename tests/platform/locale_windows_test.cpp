// Texts of the ANSI code page on Windows: 1252 under Wine.
#include <gtest/gtest.h>

#include <string>

#include "platform/locale.h"

namespace tarnex::platform {
namespace {

int Sign(int order) { return (order > 0) - (order < 0); }

struct CompareCase {
  std::string left;
  std::string right;
  int ignoreCase;
};

TEST(PlatformLocale, CompareTextIgnoreCaseOfTheLocalesLetters) {
  const CompareCase cases[] = {
      // café / CAFÉ / çà / ÉTÉ
      {"caf\xE9", "CAF\xC9", 0},
      {"\xE7\xE0", "\xC9T\xC9", -1},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.left + " | " + c.right);
    EXPECT_EQ(Sign(CompareTextIgnoreCase(c.left, c.right)), c.ignoreCase);
    EXPECT_EQ(Sign(CompareTextIgnoreCase(c.right, c.left)), -c.ignoreCase);
  }
}

}  // namespace
}  // namespace tarnex::platform
