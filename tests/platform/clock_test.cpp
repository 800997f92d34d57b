/*
 * Compares the local time and the time separator with what the C library says about them, in
 * whatever time zone the machine has.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <ctime>

namespace tarnex::platform {
namespace {

// The bounds come from the precise clock: time() may read a coarser one that
// still shows the second before.
std::time_t SecondsNow() {
  return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
}

TEST(Clock, NowIsTheLocalCalendarTime) {
  const std::time_t before = SecondsNow();
  const LocalTime now = NowLocalTime();
  const std::time_t after = SecondsNow();
  std::tm expected{};
  bool matched = false;
  // The second may turn between the readings, so each one from before to after is a candidate:
  // with 100 and 101, a time taken in either passes.
  for (std::time_t t = before; t <= after && !matched; ++t) {
    expected = *std::localtime(&t);
    matched = now.year == expected.tm_year + 1900 && now.month == expected.tm_mon + 1 &&
              now.day == expected.tm_mday && now.hour == expected.tm_hour &&
              now.minute == expected.tm_min && now.second == expected.tm_sec;
  }
  EXPECT_TRUE(matched);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
}

TEST(Clock, TimeSeparatorIsOnePunctuationCharacter) {
  const std::string& separator = TimeSeparator();
  ASSERT_EQ(separator.size(), 1u);
  // ispunct takes only unsigned char values or EOF, so a negative char must be cast first.
  EXPECT_TRUE(std::ispunct(static_cast<unsigned char>(separator[0])));
}

}  // namespace
}  // namespace tarnex::platform
