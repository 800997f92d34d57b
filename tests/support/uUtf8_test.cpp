#include "support/uUtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tarnex {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

TEST(Utf8, FindInvalid) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t offset;  // kNone: well-formed
  };
  const Case cases[] = {
      {"empty", "", kNone},
      {"ASCII and controls", std::string("a\x01\x7F\0z", 5), kNone},
      {"byte-order mark", "\xEF\xBB\xBF<a/>", kNone},
      {"the edges of each length", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
       kNone},
      {"last before surrogates, first after", "\xED\x9F\xBF\xEE\x80\x80", kNone},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", kNone},
      {"Cyrillic", "\xD0\x91-17", kNone},
      {"the byte FF", "B-\xFF", 2},
      {"FE", "\xFE", 0},
      {"lone continuation", "ab\x80", 2},
      {"overlong two bytes (C0, C1)", "x\xC0\xAF", 1},
      {"overlong C1", "\xC1\xBF", 0},
      {"overlong three bytes", "\xE0\x9F\xBF", 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0},
      {"surrogate D800", "a\xED\xA0\x80", 1},
      {"surrogate DFFF", "\xED\xBF\xBF", 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lead F5", "\xF5\x80\x80\x80", 0},
      {"cut at the end", "ok\xF0\x9F\x98", 2},
      {"cut by ASCII",
       "\xE2\x82"
       "A",
       0},
      {"two leads", "\xC3\xC3\xA9", 0},
      {"first bad after good ones", "\xD0\x91\xE2\x82\xAC\xF0\x9F\x98\x80\xA9", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindInvalidUtf8(c.text), c.offset);
  }
}

// The length of each character, or of the part a reader replaces by one
// U+FFFD: the longest start of a sequence that could still have been
// well-formed.
TEST(Utf8, CharLengthAndBadPart) {
  struct Case {
    std::string text;
    std::size_t length;
    std::size_t badLength;  // 0 where the character is well-formed
  };
  const Case cases[] = {
      {"a", 1, 0},
      {"\xD0\x91", 2, 0},
      {"\xE2\x82\xAC", 3, 0},
      {"\xF0\x9F\x98\x80", 4, 0},
      {"\xFF", 0, 1},
      {"\x80\x80", 0, 1},
      {"\xC0\xAF", 0, 1},
      {"\xE2\x82"
       "A",
       0, 2},
      {"\xE2\x82", 0, 2},
      {"\xED\xA0\x80", 0, 1},
      {"\xF0\x9F\x98"
       "A",
       0, 3},
      {"\xF4\x90\x80\x80", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    std::size_t badLength = 0;
    EXPECT_EQ(Utf8CharLength(c.text, 0, badLength), c.length);
    EXPECT_EQ(badLength, c.badLength);
  }
}

TEST(Utf8, FindXmlNonCharacter) {
  struct Case {
    std::string text;
    std::size_t offset;
  };
  const Case cases[] = {
      {"", kNone},
      {"\xEF\xBF\xBD\xEF\xBF\xBC\xEF\xBF", kNone},
      {"ab\xEF\xBF\xBE", 2},
      {"\xEF\xBF\xBD\xEF\xBF\xBF", 3},
      {"\xF0\x9F\xBF\xBF", kNone},  // U+1FFFF: XML allows it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(FindXmlNonCharacter(c.text), c.offset);
  }
}

}  // namespace
}  // namespace tarnex
