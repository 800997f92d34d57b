/*
 * Turns configuration text into the bytes the simulator returns. Values are unescaped while the
 * file is parsed, and configured receipts are then converted to code page 866; placeholders are
 * filled later, at each call, with words of the request. The functions keep no state between
 * calls.
 */
#include "sim/sim_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tarnex::sim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The Cyrillic letters need two ranges because code page 866 breaks their run: U+043F maps to
// 0xAF, but the next letter, U+0440, to 0xE0.
char Cp866Of(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<char>(cp);
  if (cp >= 0x0410 && cp <= 0x043F) return static_cast<char>(0x80 + (cp - 0x0410));
  if (cp >= 0x0440 && cp <= 0x044F) return static_cast<char>(0xE0 + (cp - 0x0440));
  if (cp == 0x0401) return static_cast<char>(0xF0);
  if (cp == 0x0451) return static_cast<char>(0xF1);
  if (cp == 0x2116) return static_cast<char>(0xFC);
  return '?';
}

}  // namespace

bool Unescape(std::string_view value, std::string& out, std::string& error) {
  out.clear();
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      out += value[i];
      continue;
    }
    // A backslash that ends the value yields '\0' here, which no case accepts, so it is refused.
    const char e = i + 1 < value.size() ? value[i + 1] : '\0';
    ++i;
    switch (e) {
      case '\\':
        out += '\\';
        break;
      case 's':
        out += ' ';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 'x': {
        const int hi = i + 1 < value.size() ? HexDigit(value[i + 1]) : -1;
        const int lo = i + 2 < value.size() ? HexDigit(value[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          error = "\\x needs two hexadecimal digits";
          return false;
        }
        out += static_cast<char>(hi * 16 + lo);
        // Skips the two digits; the loop's own step then leaves the last one. "\x41" gives 4 * 16
        // + 1 = 65, "A".
        i += 2;
        break;
      }
      default:
        error = "unknown escape \\" + std::string(1, e);
        return false;
    }
  }
  return true;
}

std::string Utf8ToCp866(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    int extra = b < 0x80             ? 0
                : (b & 0xE0) == 0xC0 ? 1
                : (b & 0xF0) == 0xE0 ? 2
                : (b & 0xF8) == 0xF0 ? 3
                                     : -1;
    std::uint32_t cp = extra == 0   ? b
                       : extra == 1 ? (b & 0x1F)
                       : extra == 2 ? (b & 0x0F)
                                    : (b & 0x07);
    // The last continuation byte must lie inside the text, so a sequence cut short is invalid and
    // never read past the end.
    bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; valid && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) valid = false;
      // Each continuation byte adds six bits: E2 84 96 goes 0x2, 0x84, 0x2116, which becomes 0xFC.
      cp = (cp << 6) | (c & 0x3F);
    }
    if (!valid) {
      out += '?';
      // Only the lead byte is dropped; the bytes after it are decoded afresh, so a valid character
      // there survives.
      ++i;
      continue;
    }
    out += Cp866Of(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::string WordOf(std::string_view text, int n) {
  std::size_t pos = 0;
  for (int k = 0;; ++k) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos >= text.size()) return {};
    const std::size_t end = std::min(text.find(' ', pos), text.size());
    if (k == n) return std::string(text.substr(pos, end - pos));
    pos = end;
  }
}

std::string FillPlaceholders(std::string_view text, std::string_view request) {
  // The order is the contract: a name's index is the number of the request word that replaces it.
  // For "1 4 500 7", {amount} gives "500".
  static constexpr std::array<std::string_view, 4> kNames = {"{kkm}", "{op}", "{amount}", "{trn}"};
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool replaced = false;
    for (std::size_t k = 0; k < kNames.size(); ++k) {
      if (text.substr(i, kNames[k].size()) == kNames[k]) {
        // The inserted word goes straight to the output and is not searched for placeholders
        // itself.
        out += WordOf(request, static_cast<int>(k));
        i += kNames[k].size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

}  // namespace tarnex::sim
