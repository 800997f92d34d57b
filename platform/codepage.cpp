#include "platform/codepage.h"

namespace tarnex::platform {

char32_t NextCodePoint(std::u16string_view units, std::size_t& i) {
  const char32_t unit = units[i++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && i < units.size() && units[i] >= 0xDC00 && units[i] <= 0xDFFF) {
    return 0x10000 + ((unit - 0xD800) << 10) + (units[i++] - 0xDC00);
  }
  return 0xFFFD;
}

}  // namespace tarnex::platform
