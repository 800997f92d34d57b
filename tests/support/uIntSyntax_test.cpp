/*
 * Feeds one table of texts to the 32-bit and the 64-bit integer reader and compares both success
 * and the value left behind. A text may be good for one width and fail for the other.
 */
#include "support/uIntSyntax.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tarnex {
namespace {

struct IntCase {
  std::string text;
  std::optional<std::int64_t> as32;  // nullopt: the 32-bit reader fails
  std::optional<std::int64_t> as64;
};

// Leading blanks are skipped, but a tab or anything after the digits fails. Hexadecimal digits
// fill the bit pattern first and the sign is applied afterwards: -$FFFFFFFF is -1 negated, so 1,
// in 32 bits, but -4294967295 in 64. Negating $80000000 in 32 bits gives the same value again.
// Leading zeros do not count towards the width.
const IntCase kIntCases[] = {
    {"0", 0, 0},
    {"7", 7, 7},
    {"+7", 7, 7},
    {"-7", -7, -7},
    {"007", 7, 7},
    {" 12", 12, 12},
    {"   -12", -12, -12},
    {"12 ", {}, {}},
    {"\t12", {}, {}},
    {"", {}, {}},
    {"   ", {}, {}},
    {"+", {}, {}},
    {"-", {}, {}},
    {"- 1", {}, {}},
    {"--1", {}, {}},
    {"+-1", {}, {}},
    {"1 2", {}, {}},
    {"12a", {}, {}},
    {"1e2", {}, {}},
    {"1.0", {}, {}},
    // Hexadecimal prefixes.
    {"x1F", 31, 31},
    {"X1f", 31, 31},
    {"0x1F", 31, 31},
    {"0X1f", 31, 31},
    {"$1f", 31, 31},
    {"-$10", -16, -16},
    {"+0x10", 16, 16},
    {" $A", 10, 10},
    {"$", {}, {}},
    {"0x", {}, {}},
    {"x", {}, {}},
    {"$g", {}, {}},
    {"$1 ", {}, {}},
    {"$-1", {}, {}},
    {"0$1", {}, {}},
    {"$0x1", {}, {}},
    {"00x1", {}, {}},
    // Width limits, decimal.
    {"2147483647", 2147483647, 2147483647},
    {"-2147483648", INT32_MIN, -2147483648LL},
    {"2147483648", {}, 2147483648LL},
    {"-2147483649", {}, -2147483649LL},
    {"9223372036854775807", {}, INT64_MAX},
    {"-9223372036854775808", {}, INT64_MIN},
    {"9223372036854775808", {}, {}},
    {"-9223372036854775809", {}, {}},
    {"99999999999999999999999", {}, {}},
    {"00000000000000000000000000012", 12, 12},
    // Width limits, hexadecimal: the digits are the two's-complement pattern.
    {"$7FFFFFFF", 2147483647, 2147483647},
    {"$80000000", INT32_MIN, 2147483648LL},
    {"$FFFFFFFF", -1, 4294967295LL},
    {"-$FFFFFFFF", 1, -4294967295LL},
    {"-$80000000", INT32_MIN, -2147483648LL},
    {"$100000000", {}, 4294967296LL},
    {"$000000000000FFFFFFFF", -1, 4294967295LL},
    {"$FFFFFFFFFFFFFFFF", {}, -1},
    {"$8000000000000000", {}, INT64_MIN},
    {"$10000000000000000", {}, {}},
};

TEST(IntSyntax, BothWidths) {
  for (const IntCase& c : kIntCases) {
    SCOPED_TRACE("text [" + c.text + "]");
    // 99 is no expected result, so it shows that a failed read sets the value to 0 instead of
    // leaving it.
    std::int32_t v32 = 99;
    EXPECT_EQ(TryStrToInt32(c.text, v32), c.as32.has_value());
    EXPECT_EQ(v32, c.as32.value_or(0));
    std::int64_t v64 = 99;
    EXPECT_EQ(TryStrToInt64(c.text, v64), c.as64.has_value());
    EXPECT_EQ(v64, c.as64.value_or(0));
  }
}

TEST(IntSyntax, EmbeddedNulIsNotADigit) {
  // The explicit length keeps the NUL in the string; a plain literal would end at the 1 and be
  // read as a number.
  std::int64_t value = 0;
  EXPECT_FALSE(TryStrToInt64(std::string("1\0", 2), value));
}

}  // namespace
}  // namespace tarnex
