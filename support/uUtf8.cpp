#include "support/uUtf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarnex {
namespace {

unsigned char ByteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

}  // namespace

std::size_t Utf8CharLength(std::string_view text, std::size_t at, std::size_t& badLength) {
  const unsigned char lead = ByteAt(text, at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The range of the second byte depends on the lead: it is what shuts out
  // overlong forms, surrogates and values beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    badLength = 1;
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const bool inRange =
        at + k < text.size() && ByteAt(text, at + k) >= low && ByteAt(text, at + k) <= high;
    if (!inRange) {
      badLength = k;
      return 0;
    }
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

bool IsXmlNonCharacter(std::string_view text, std::size_t at, std::size_t length) {
  return length == 3 && ByteAt(text, at) == 0xEF && ByteAt(text, at + 1) == 0xBF &&
         ByteAt(text, at + 2) >= 0xBE;
}

XmlCharCheck FindXmlCharFault(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  constexpr std::uint64_t kSpaces = 0x2020202020202020u;
  std::size_t badLength = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    // Requests are mostly printable ASCII: eight bytes at a time while none
    // has its high bit set or lies below the space (the borrow test is exact
    // for bytes below 0x80). A word that fails, for a line end, a tab or a
    // character beyond ASCII, is read byte by byte.
    if (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (((word | ((word - kSpaces) & ~word)) & kHighBits) == 0) {
        i += 8;
        continue;
      }
    }
    for (const std::size_t wordEnd = std::min(i + 8, text.size()); i < wordEnd;) {
      const unsigned char lead = ByteAt(text, i);
      if (lead >= 0x20 && lead < 0x80) {
        ++i;
      } else if (lead == '\t' || lead == '\n' || lead == '\r') {
        ++i;
      } else if (lead < 0x20) {
        return {lead == 0 ? XmlCharFault::kNulByte : XmlCharFault::kNotXmlChar, i};
      } else {
        const std::size_t length = Utf8CharLength(text, i, badLength);
        if (length == 0) return {XmlCharFault::kInvalidUtf8, i};
        if (IsXmlNonCharacter(text, i, length)) return {XmlCharFault::kNotXmlChar, i};
        i += length;
      }
    }
  }
  return {};
}

std::string ReplaceInvalidUtf8(std::string_view text) {
  std::string replaced;
  replaced.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t badLength = 0;
    if (const std::size_t length = Utf8CharLength(text, i, badLength)) {
      replaced.append(text, i, length);
      i += length;
    } else {
      replaced.append(kReplacementCharacter);
      i += badLength;
    }
  }
  return replaced;
}

}  // namespace tarnex
