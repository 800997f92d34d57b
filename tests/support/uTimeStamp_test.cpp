/*
 * Checks the text form of a local time: fixed times and separators against exact strings, then the
 * current time, where only the length and the separator's place can be foretold.
 */
#include "support/uTimeStamp.h"

#include <gtest/gtest.h>

namespace tarnex {
namespace {

TEST(TimeStamp, FormatsDayMonthYearAndTimeToTheMillisecond) {
  struct Case {
    platform::LocalTime time;
    const char* separator;
    const char* expected;
  };
  const Case cases[] = {
      {{2026, 3, 5, 9, 7, 4, 56}, ":", "05.03.26 09:07:04.056"},
      {{2000, 12, 31, 23, 59, 59, 999}, ":", "31.12.00 23:59:59.999"},
      {{1999, 1, 1, 0, 0, 0, 0}, ".", "01.01.99 00.00.00.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatTimeStamp(c.time, c.separator), c.expected);
    std::string appended = "[";
    AppendTimeStamp(appended, c.time, c.separator);
    EXPECT_EQ(appended, std::string("[") + c.expected);
  }
}

TEST(TimeStamp, NowUsesTheUsersSeparator) {
  const std::string stamp = NowTimeStamp();
  const std::string& separator = platform::TimeSeparator();
  // The stamp without its two separators takes 19 characters, so ":" gives 21.
  ASSERT_EQ(stamp.size(), 19 + 2 * separator.size());
  // Eight characters of date, a space and two hour digits put the first separator at 11.
  EXPECT_EQ(stamp.substr(11, separator.size()), separator);
}

}  // namespace
}  // namespace tarnex
