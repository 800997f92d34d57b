// Texts of the locale's character set on POSIX: UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/locale.h"
#include "platform/locale_cases.h"

namespace tarnex::platform {
namespace {

using test::CompareCase;

TEST(PlatformLocale, CompareTextIgnoreCaseOfTheLocalesLetters) {
  const CompareCase cases[] = {
      // привет / ПРИВЕТ / прибой
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", 0},
      {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB1\xD0\xBE\xD0\xB9",
       "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", -1},
  };
  test::ExpectCompareIgnoreCase(cases);
}

}  // namespace
}  // namespace tarnex::platform
