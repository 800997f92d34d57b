// Texts of the ANSI code page on Windows: 1252 under Wine.
#include <gtest/gtest.h>

#include <string>

#include "platform/locale.h"
#include "platform/locale_cases.h"

namespace tarnex::platform {
namespace {

using test::CompareCase;

TEST(PlatformLocale, CompareTextIgnoreCaseOfTheLocalesLetters) {
  const CompareCase cases[] = {
      // café / CAFÉ / çà / ÉTÉ
      {"caf\xE9", "CAF\xC9", 0},
      {"\xE7\xE0", "\xC9T\xC9", -1},
  };
  test::ExpectCompareIgnoreCase(cases);
}

}  // namespace
}  // namespace tarnex::platform
