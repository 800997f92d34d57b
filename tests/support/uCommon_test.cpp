/*
 * Checks the shared helpers for delimited text, code pages, system messages and version data,
 * mostly through tables of inputs and expected results. The loops name the current row with
 * SCOPED_TRACE, so a failure shows which input caused it. Code pages are tested with fixed bytes
 * and also by round trips through the system's ANSI code page. The version helpers are tested with
 * their data and again with that data taken away.
 */
#include "support/uCommon.h"

#include <gtest/gtest.h>

#include <string>

#include "common/ansi_word.h"
#include "common/test_util.h"
#include "platform/os_error.h"
#include "platform/program_test_helper.h"

namespace tarnex {
namespace {

struct FieldCase {
  const char* text;
  const char* delimiter;
  std::int32_t field;
  const char* expected;
};

TEST(CommonGetDelimitedField, Fields) {
  // Fields count from 1; zero, negative numbers, numbers past the end and an empty delimiter give
  // an empty text. Quotes can serve as delimiters: 0 "Approved" 12 splits into three parts, the
  // second being Approved, and a missing closing quote changes nothing.
  const FieldCase cases[] = {
      {"a,b,c", ",", 1, "a"},
      {"a,b,c", ",", 3, "c"},
      {"a,b,c", ",", 4, ""},
      {"a,,c", ",", 2, ""},
      {"", ",", 1, ""},
      {"a,b", ",", 0, ""},
      {"a,b", ",", -1, ""},
      {"a::b", "::", 2, "b"},
      {"a::b", "::", 3, ""},
      {"a::b", "", 1, ""},
      {"a", "", 1, ""},
      {"0 \"Approved\" 12", "\"", 2, "Approved"},
      {"0 \"Approved", "\"", 2, "Approved"},
      {"959 \"Done\"", " ", 1, "959"},
      {"a,b", ",", 2147483647, ""},
      {"A,a", "a", 1, "A,"},
      // A delimiter that begins in the text's last bytes and ends in the one
      // that closes the text.
      {"a:", "::", 1, "a"},
      {"a:", "::", 2, ""},
      {"xa", "aa", 1, "x"},
      {"ab", "bab", 1, "ab"},
      {"a,b:", ":::", 2, ""},
      {"a::b:", "::", 2, "b"},
  };
  // The last rows come out as if the delimiter were appended to the text: "xa" with "aa" becomes
  // "xaaa", where "aa" is first found at index 1, leaving "x".
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " | " + c.delimiter + " | " + std::to_string(c.field));
    EXPECT_EQ(GetDelimitedField(c.text, c.delimiter, c.field), c.expected);
  }
}

struct MarkerCase {
  const char* text;
  // The end marker comes before the start marker, as in the call. Both are texts, so a swap would
  // still compile.
  const char* endMarker;
  const char* startMarker;
  const char* expected;
};

TEST(CommonExtractAfterMarker, Markers) {
  // The search for the end marker begins after the start marker, so the first slash in "a/b
  // RRN=7/8" does not count. Without an end marker the rest of the text is taken; without a start
  // marker the result is empty.
  const MarkerCase cases[] = {
      {"X RRN=123456/AUTH=9", "/", "RRN=", "123456"},
      {"X RRN=123456 AUTH=9", "/", "RRN=", "123456 AUTH=9"},
      {"a/b RRN=7/8", "/", "RRN=", "7"},
      {"X AUTH=9", "/", "RRN=", ""},
      {"X rrn=123/", "/", "RRN=", ""},
      {"X RRN=123/", "/", "", ""},
      {"X RRN=12/3", "", "RRN=", "12/3"},
      {"RRN=/", "/", "RRN=", ""},
      {"RRN=1 RRN=2/", "/", "RRN=", "1 RRN=2"},
  };
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExtractAfterMarker(c.text, c.endMarker, c.startMarker), c.expected);
  }
}

struct CodePageCase {
  std::uint32_t codePage;
  // A std::string and not a char pointer, because one row contains a zero byte that must survive
  // the conversion.
  std::string bytes;
  std::string utf8;
};

TEST(CommonAnsiToUtf8CP, KnownBytes) {
  // An unknown code page, such as 12345, gives an empty text and no error.
  const CodePageCase cases[] = {
      {866, "\x8F\xE0\xA8\xA2\xA5\xE2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {866, "\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {866, "\xF0 12.50", "\xD0\x81 12.50"},
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {1251, "\xA8\xB8\xB9", "\xD0\x81\xD1\x91\xE2\x84\x96"},
      {1252, "\x80 caf\xE9 \x9F", "\xE2\x82\xAC caf\xC3\xA9 \xC5\xB8"},
      {1252, std::string("a\0b", 3), std::string("a\0b", 3)},
      {65001, "\xD0\x96\xF0\x9F\x98\x80", "\xD0\x96\xF0\x9F\x98\x80"},
      // Bytes UTF-8 leaves undefined become U+FFFD.
      {65001, "a\xFFz", "a\xEF\xBF\xBDz"},
      {65001, "a\xD0", "a\xEF\xBF\xBD"},
      {866, "", ""},
      {1251, "", ""},
      {12345, "abc", ""},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " " + c.bytes);
    EXPECT_EQ(AnsiToUtf8CP(c.codePage, c.bytes), c.utf8);
  }
}

TEST(CommonAnsiToWideCP, Units) {
  EXPECT_EQ(AnsiToWideCP(1251, "\xCF\xE0"), u"\u041F\u0430");
  // This character lies above U+FFFF, so its four bytes become two UTF-16 units.
  EXPECT_EQ(AnsiToWideCP(65001, "\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(AnsiToWideCP(1252, ""), u"");
  EXPECT_EQ(AnsiToWideCP(4000000000u, "abc"), u"");
}

TEST(CommonSysErrorMessageUtf8, TextsAreTrimmedAndHaveNoZeroByte) {
  for (std::uint32_t code = 0; code < 200; ++code) {
    SCOPED_TRACE(code);
    const std::string text = SysErrorMessageUtf8(code);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    // back() must not be called on an empty string, and some codes may have no text.
    if (text.empty()) continue;
    // Rules out a trailing space, CR or LF. Without the cast, a byte from 0x80 up could be
    // negative and fail the check.
    EXPECT_GT(static_cast<unsigned char>(text.back()), ' ');
    EXPECT_NE(text.back(), '.');
  }
  EXPECT_EQ(SysErrorMessageUtf8(0x7FFFFFF0u), "");
  EXPECT_EQ(SysErrorMessageUtf8(0xE0000001u), "");
}

// The system's texts for the ANSI channels: the same text, in the ANSI code
// page, so that a Russian system's texts reach the event log readable.
TEST(CommonSysErrorMessageAnsi, NonAsciiSystemTextsAreTheUtf8TextsInTheAnsiCodePage) {
  for (std::uint32_t code = 0; code < 200; ++code) {
    SCOPED_TRACE(code);
    const std::string utf8 = SysErrorMessageUtf8(code);
    EXPECT_EQ(SysErrorMessageAnsi(code), Utf8ToAnsi(utf8));
    EXPECT_EQ(AnsiToUtf8CP(CP_ACP, SysErrorMessageAnsi(code)), utf8);
  }
  // The system's texts may be plain ASCII, which would pass almost any conversion, so a word with
  // other letters makes the round trip too.
  const test::AnsiWord& word = test::NonAsciiWord();
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8CP(CP_ACP, word.title)), word.title);
}

TEST(CommonVersion, Parts) {
  const std::pair<std::int32_t, std::uint16_t> cases[] = {{1, 7}, {2, 55}, {3, 19}, {4, 0},
                                                          {0, 0}, {5, 0},  {-1, 0}};
  for (const auto& [part, expected] : cases) {
    SCOPED_TRACE(part);
    EXPECT_EQ(GetVersionPart(part), expected);
  }
  EXPECT_EQ(GetVersionString(), "7.55.19.0");
  // The argument is a fallback: it says HTTP, but the description in the version data says XML and
  // wins.
  EXPECT_EQ(GetFileDescription("Velsor TARNEX terminal driver (HTTP)"),
            "Velsor TARNEX terminal driver (XML)");
  EXPECT_EQ(GetFileDescription(""), "Velsor TARNEX terminal driver (XML)");
}

TEST(CommonVersion, FallbacksWithoutVersionData) {
  // Needs a name: an unnamed temporary would be destroyed before the first check.
  platform::ScopedNoVersionData none;
  for (std::int32_t part : {1, 2, 3, 4}) {
    SCOPED_TRACE(part);
    EXPECT_EQ(GetVersionPart(part), 0);
  }
  EXPECT_EQ(GetVersionString(), "Unknown version");
  EXPECT_EQ(GetFileDescription("Velsor TARNEX terminal driver (HTTP)"),
            "Velsor TARNEX terminal driver (HTTP)");
  EXPECT_EQ(GetFileDescription(""), "");
}

}  // namespace
}  // namespace tarnex
