// Decoding of text in Windows code pages to UTF-16, and encoding into the
// system's ANSI code page. Safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnex::platform {

// Code page 0: the system's ANSI code page. Here it is the codeset of the
// user's locale (LC_ALL, LC_CTYPE, LANG); a UTF-8 or ASCII codeset, or one
// the converter does not know, means the bytes are read as UTF-8.
inline constexpr std::uint32_t kAnsiCodePage = 0;
inline constexpr std::uint32_t kUtf8CodePage = 65001;

// The bytes, read in the code page, as UTF-16. Bytes that are not valid in
// the code page each become U+FFFD. Empty for empty bytes and for a code
// page the converter does not know.
std::u16string DecodeCodePage(std::uint32_t codePage, std::string_view bytes);

// UTF-16 as bytes in the system's ANSI code page (kAnsiCodePage), for the
// system's channels that take that code page. Characters the code page
// cannot write each become "?".
std::string EncodeAnsi(std::u16string_view text);

// UTF-8 bytes as UTF-16, the same on every platform: each byte that does not
// start a well-formed sequence (overlong, surrogate, beyond U+10FFFF, cut)
// becomes U+FFFD.
std::u16string DecodeUtf8(std::string_view bytes);

// The code point that starts at units[i], with i moved past it; a lone
// surrogate gives U+FFFD. Requires i < units.size().
char32_t NextCodePoint(std::u16string_view units, std::size_t& i);

}  // namespace tarnex::platform
