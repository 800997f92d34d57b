// The integer syntax of every number the host sends (request attributes,
// settings, the command line's port, dictionary attributes):
//   any number of leading blanks (code 32 only), at most one "+" or "-"
//   directly before the number, then decimal digits, or hexadecimal digits
//   after "$", "x", "X", "0x" or "0X"; nothing after the last digit.
// A decimal number must lie in the width's range. A hexadecimal one may
// have at most 8 (32-bit) or 16 (64-bit) digits after its leading zeros;
// they are the value's two's-complement bit pattern, negated for "-" with
// wrap-around (so $FFFFFFFF is -1 in 32 bits and -$80000000 stays
// -2147483648).
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnex {

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other byte.
int HexDigitValue(char c);

// True with the value when the text follows the syntax within the signed
// 32-bit range; false with `value` 0 otherwise.
[[nodiscard]] bool TryStrToInt32(std::string_view text, std::int32_t& value);

// The same for the signed 64-bit range.
[[nodiscard]] bool TryStrToInt64(std::string_view text, std::int64_t& value);

}  // namespace tarnex
