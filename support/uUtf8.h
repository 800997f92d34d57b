// Well-formed UTF-8, the only text the driver takes in and gives out. A
// character is well-formed when it is the shortest encoding of a Unicode
// scalar value: no overlong forms (C0, C1, E0 80..9F, F0 80..8F), no
// encoded surrogates (ED A0..BF), nothing beyond U+10FFFF (F4 90..BF, F5 to
// FF), no continuation byte without its lead and no sequence cut short.
// The byte-order mark (EF BB BF) is the well-formed U+FEFF.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnex {

// U+FFFD, which stands for each part of a text that is not UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// What keeps a text from being XML text, at the first byte where it does.
enum class XmlCharFault : unsigned char {
  kNone,
  kInvalidUtf8,  // a byte that begins no well-formed character
  kNulByte,
  kNotXmlChar,  // a control other than tab, LF and CR, or U+FFFE or U+FFFF
};

struct XmlCharCheck {
  XmlCharFault fault = XmlCharFault::kNone;
  std::size_t offset = std::string_view::npos;
};

// The first byte of the text that begins no character of XML 1.0, in one
// pass: well-formed UTF-8 of the characters XML allows (tab, LF, CR, U+0020
// to U+D7FF, U+E000 to U+FFFD, U+10000 to U+10FFFF). kNone with npos when
// the whole text is XML text.
XmlCharCheck FindXmlCharFault(std::string_view text);

// Whether the well-formed character at text[at], of that length, is
// U+FFFE or U+FFFF.
bool IsXmlNonCharacter(std::string_view text, std::size_t at, std::size_t length);

// The length of the well-formed character at text[at] (1 to 4), or 0 when
// none begins there; then `badLength` (otherwise untouched) is the length
// of the maximal part that could begin one, at least 1: the part a reader
// replaces with one U+FFFD (so E2 82 41 is one part and "A", C0 AF two
// parts). Requires at < text.size().
std::size_t Utf8CharLength(std::string_view text, std::size_t at, std::size_t& badLength);

// The text with each part that is not well-formed UTF-8 (as Utf8CharLength
// finds them) replaced by one U+FFFD; a UTF-8 text comes back unchanged.
std::string ReplaceInvalidUtf8(std::string_view text);

}  // namespace tarnex
