/*
 * Converts UTF-8 to UTF-16 and steps through UTF-16 by code point; malformed input yields U+FFFD
 * and never stops the loop. A sequence is checked whole before any of it is written.
 */
#include "platform/codepage.h"

namespace tarnex::platform {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 less 0x10000 is 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200,
    // give 0xDE00.
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  }
}

}  // namespace

std::u16string DecodeUtf8(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (lead < 0x80) {
      length = 1;
      c = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      c = lead & 0x1F;
      min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      c = lead & 0x0F;
      min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      c = lead & 0x07;
      min = 0x10000;
    }
    bool valid = length != 0 && i + length <= bytes.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    // min rejects overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below
    // 0x800.
    valid = valid && c >= min && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    if (valid) {
      AppendUtf16(out, c);
      i += length;
    } else {
      out.push_back(kReplacement);
      // Skips one byte, not length, so in E2 82 41 the two bad bytes are replaced and the "A"
      // survives.
      ++i;
    }
  }
  return out;
}

char32_t NextCodePoint(std::u16string_view units, std::size_t& i) {
  const char32_t unit = units[i++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  // An unpaired high surrogate consumes only itself; the unit after it is read by the next call.
  if (unit <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
    return 0x10000 + ((unit - 0xD800) << 10) + (units[i++] - 0xDC00);
  }
  return 0xFFFD;
}

}  // namespace tarnex::platform
