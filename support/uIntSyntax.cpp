#include "support/uIntSyntax.h"

namespace tarnex {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

namespace {

// Reads the text into a two's-complement bit pattern of `bits` bits
// (returned in the low bits). Decimal magnitudes are checked against the
// signed range here; hexadecimal ones only against the digit count.
bool ParseBits(std::string_view text, unsigned bits, std::uint64_t& pattern) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const std::string_view rest = text.substr(i);
  std::string_view hex;
  if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
    hex = rest.substr(1);
  } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
    hex = rest.substr(2);
  } else {
    // Decimal: the magnitude may reach 2^(bits-1) only when negated.
    if (rest.empty()) return false;
    const std::uint64_t limit = (std::uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
    std::uint64_t magnitude = 0;
    for (char c : rest) {
      if (c < '0' || c > '9') return false;
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (magnitude > (limit - digit) / 10) return false;
      magnitude = magnitude * 10 + digit;
    }
    pattern = negative ? ~magnitude + 1 : magnitude;
    return true;
  }
  if (hex.empty()) return false;
  std::uint64_t value = 0;
  unsigned significant = 0;
  for (char c : hex) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return false;
    if (significant > 0 || digit != 0) {
      if (++significant > bits / 4) return false;
    }
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  pattern = negative ? ~value + 1 : value;
  return true;
}

}  // namespace

bool TryStrToInt32(std::string_view text, std::int32_t& value) {
  std::uint64_t pattern = 0;
  if (!ParseBits(text, 32, pattern)) {
    value = 0;
    return false;
  }
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
  return true;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
  std::uint64_t pattern = 0;
  if (!ParseBits(text, 64, pattern)) {
    value = 0;
    return false;
  }
  value = static_cast<std::int64_t>(pattern);
  return true;
}

}  // namespace tarnex
