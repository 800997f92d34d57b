#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ansi_word.h"

namespace tarnex::platform {
namespace {

TEST(PlatformCodePage, NextCodePoint) {
  const std::u16string units = u"a\U0001F600\xD800z\xDC00";
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < units.size();) points.push_back(NextCodePoint(units, i));
  EXPECT_EQ(points, (std::vector<char32_t>{U'a', U'\U0001F600', 0xFFFD, U'z', 0xFFFD}));
}

TEST(PlatformCodePage, Utf8InvalidSequencesBecomeReplacements) {
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  const Case cases[] = {
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // beyond U+10FFFF
      {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},            // cut at the end
      {"\xE2\x82\xAC", u"\u20AC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(DecodeCodePage(kUtf8CodePage, c.bytes), c.units);
  }
}

// Single-byte code pages are decoded by a table made once, multi-byte ones
// by the converter each time: both must give the converter's characters.
TEST(PlatformCodePage, SingleAndMultiByteCodePages) {
  struct Case {
    std::uint32_t codePage;
    std::string bytes;
    std::u16string units;
  };
  const Case cases[] = {
      {866, "\x8F\xE0\xA8\xA2\xA5\xE2 1", u"\u041F\u0440\u0438\u0432\u0435\u0442 1"},
      {866, std::string("\0\xFF", 2), std::u16string(u"\0\u00A0", 2)},
      {1251, "\xCF\x88", u"\u041F\u20AC"},
      {1252, "\x80\xE9", u"\u20AC\u00E9"},
      {28595, "\xBF", u"\u041F"},
      {20866, "\xF0", u"\u041F"},
      {932, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},  // Shift-JIS pairs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    for (int round = 0; round < 2; ++round) EXPECT_EQ(DecodeCodePage(c.codePage, c.bytes), c.units);
  }
}

// Text in the ANSI code page decoded and encoded again is the same bytes;
// what the code page cannot write becomes "?".
TEST(PlatformCodePage, NonAsciiAnsiTextRoundTrips) {
  const test::AnsiWord& word = test::NonAsciiWord();
  for (const std::string& text : {word.title, word.upper, word.lower, std::string("plain")}) {
    EXPECT_EQ(EncodeAnsi(DecodeCodePage(kAnsiCodePage, text)), text);
  }
  EXPECT_EQ(EncodeAnsi(u""), "");
  EXPECT_EQ(EncodeAnsi(std::u16string(1, char16_t{0xD800})), "?");
}

}  // namespace
}  // namespace tarnex::platform
