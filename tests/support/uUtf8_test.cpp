/*
 * Checks three ways of looking at bytes that should be UTF-8: finding the first fault that keeps a
 * text out of XML, replacing ill-formed parts, and measuring a single character. They share one
 * notion of well-formedness: overlong forms, surrogates and values beyond U+10FFFF count as
 * ill-formed. The fault search is stricter than the other two, since it also refuses well-formed
 * characters that XML does not allow.
 */
#include "support/uUtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tarnex {
namespace {

// A fault on the first byte has offset 0, so "no fault" needs a value that no offset can take.
constexpr std::size_t kNone = std::string_view::npos;

constexpr XmlCharFault kFine = XmlCharFault::kNone;
constexpr XmlCharFault kUtf8 = XmlCharFault::kInvalidUtf8;
constexpr XmlCharFault kNotChar = XmlCharFault::kNotXmlChar;

TEST(Utf8, FindXmlCharFault) {
  struct Case {
    const char* name;
    std::string text;
    XmlCharFault fault;
    std::size_t offset;  // kNone: XML text
  };
  // The rows probe both sides of each limit: ED 9F BF is the last character before the surrogates
  // and passes, ED A0 80 is the first surrogate and fails. Literals such as "\xE2\x82" "A" are
  // split because a hex escape takes every hex digit that follows it, and the text with a NUL is
  // given its length because a C string would end there.
  const Case cases[] = {
      {"empty", "", kFine, kNone},
      {"ASCII with tab, line ends and DEL", "a\t\r\n\x7F z", kFine, kNone},
      {"a control", "a\x01", kNotChar, 1},
      {"NUL", std::string("a\0z", 3), XmlCharFault::kNulByte, 1},
      {"C1 controls are characters", "\xC2\x80\xC2\x9F", kFine, kNone},
      {"byte-order mark", "\xEF\xBB\xBF<a/>", kFine, kNone},
      {"the edges of each length", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBD\xF0\x90\x80\x80",
       kFine, kNone},
      {"last before surrogates, first after", "\xED\x9F\xBF\xEE\x80\x80", kFine, kNone},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", kFine, kNone},
      {"U+1FFFF", "\xF0\x9F\xBF\xBF", kFine, kNone},
      {"Cyrillic", "\xD0\x91-17", kFine, kNone},
      {"U+FFFE", "ab\xEF\xBF\xBE", kNotChar, 2},
      {"U+FFFF", "\xEF\xBF\xBD\xEF\xBF\xBF", kNotChar, 3},
      {"U+FFFF cut short", "\xEF\xBF\xBD\xEF\xBF", kUtf8, 3},
      {"the byte FF", "B-\xFF", kUtf8, 2},
      {"FE", "\xFE", kUtf8, 0},
      {"lone continuation", "ab\x80", kUtf8, 2},
      {"overlong two bytes (C0, C1)", "x\xC0\xAF", kUtf8, 1},
      {"overlong C1", "\xC1\xBF", kUtf8, 0},
      {"overlong three bytes", "\xE0\x9F\xBF", kUtf8, 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", kUtf8, 0},
      {"surrogate D800", "a\xED\xA0\x80", kUtf8, 1},
      {"surrogate DFFF", "\xED\xBF\xBF", kUtf8, 0},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", kUtf8, 0},
      {"lead F5", "\xF5\x80\x80\x80", kUtf8, 0},
      {"cut at the end", "ok\xF0\x9F\x98", kUtf8, 2},
      {"cut by ASCII",
       "\xE2\x82"
       "A",
       kUtf8, 0},
      {"two leads", "\xC3\xC3\xA9", kUtf8, 0},
      {"first bad after good ones", "\xD0\x91\xE2\x82\xAC\xF0\x9F\x98\x80\xA9", kUtf8, 9},
      {"the first fault counts", "\x01\xFF", kNotChar, 0},
      {"the first fault counts, again", "\xFF\x01", kUtf8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XmlCharCheck check = FindXmlCharFault(c.text);
    EXPECT_EQ(check.fault, c.fault);
    // A bad sequence is reported at its lead byte, not where it breaks off: "ok" followed by F0 9F
    // 98 gives 2, though the missing byte would stand at 5.
    EXPECT_EQ(check.offset, c.offset);
  }
}

// Every byte below the space, at every place of a run of ASCII long enough
// to be checked a word at a time: only tab, LF and CR pass.
TEST(Utf8, ControlsInsideAsciiRuns) {
  for (int byte = 0; byte < 0x20; ++byte) {
    const bool allowed = byte == '\t' || byte == '\n' || byte == '\r';
    // The 24 bytes make three words of eight, so the control meets each position within a word,
    // the first and last bytes of the run included.
    for (std::size_t at = 0; at < 24; ++at) {
      std::string text(24, 'x');
      text[at] = static_cast<char>(byte);
      SCOPED_TRACE(testing::Message() << "byte " << byte << " at " << at);
      const XmlCharCheck check = FindXmlCharFault(text);
      // The exact byte is wanted, not the start of its word: 0x0B at 13 must give 13, not 8.
      EXPECT_EQ(check.offset, allowed ? kNone : at);
      // NUL has a fault of its own, so it must be told apart from the other controls.
      EXPECT_EQ(check.fault, allowed ? kFine : byte == 0 ? XmlCharFault::kNulByte : kNotChar);
    }
  }
}

// Each part that is not UTF-8 becomes one U+FFFD; the rest stays as it is.
TEST(Utf8, ReplaceInvalidUtf8) {
  const std::string r(kReplacementCharacter);
  struct Case {
    std::string text;
    std::string replaced;
  };
  // A cut sequence is replaced as a whole: E2 82 before "b" gives one replacement. C0 can begin no
  // character, so C0 AF FF gives three, one for each byte.
  const Case cases[] = {
      {"", ""},
      {"plain \xD0\x91\xE2\x82\xAC", "plain \xD0\x91\xE2\x82\xAC"},
      {"\xC7-17", r + "-17"},
      {"a\xE2\x82"
       "b",
       "a" + r + "b"},
      {"\xC0\xAF\xFF", r + r + r},
      {"cut \xF0\x9F\x98", "cut " + r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReplaceInvalidUtf8(c.text), c.replaced);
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
  // ED A0 80 has a bad part of one byte, since A0 cannot follow ED, and F4 90 stops at one for the
  // same reason. E2 82 before "A" could still have become a character, so both its bytes count.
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
    // A length of 0 marks an ill-formed start; the out parameter then tells a caller how far to
    // skip.
    EXPECT_EQ(Utf8CharLength(c.text, 0, badLength), c.length);
    EXPECT_EQ(badLength, c.badLength);
  }
}

}  // namespace
}  // namespace tarnex
