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
#include <string_view>

namespace tarnex {

// The offset of the first byte that does not begin a well-formed character
// (the lead of a broken sequence, or a stray byte); npos when the whole
// text is well-formed.
std::size_t FindInvalidUtf8(std::string_view text);

// The offset of the first U+FFFE or U+FFFF (EF BF BE, EF BF BF): well-formed
// UTF-8, but no character XML allows, so no document may hold one. npos
// when there is none. Meant for well-formed UTF-8.
std::size_t FindXmlNonCharacter(std::string_view text);

// Whether the well-formed character at text[at], of that length, is
// U+FFFE or U+FFFF.
bool IsXmlNonCharacter(std::string_view text, std::size_t at, std::size_t length);

// The length of the well-formed character at text[at] (1 to 4), or 0 when
// none begins there; then `badLength` (otherwise untouched) is the length
// of the maximal part that could begin one, at least 1: the part a reader
// replaces with one U+FFFD (so E2 82 41 is one part and "A", C0 AF two
// parts). Requires at < text.size().
std::size_t Utf8CharLength(std::string_view text, std::size_t at, std::size_t& badLength);

}  // namespace tarnex
