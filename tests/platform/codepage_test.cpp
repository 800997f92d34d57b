#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace tarnex::platform
