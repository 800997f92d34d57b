// Whether a text is a new GUID as the driver makes them: registry form
// "{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}" with upper-case hexadecimal
// digits, version 4 and Y one of 8, 9, A, B. Pure; safe from any thread.
#pragma once

#include <string_view>

namespace tarnex::test {

inline bool IsNewGuid(std::string_view text) {
  constexpr std::string_view form = "{xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx}";
  if (text.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    switch (form[i]) {
      case 'x':
        if (!hex) return false;
        break;
      case 'y':
        if (c != '8' && c != '9' && c != 'A' && c != 'B') return false;
        break;
      default:
        if (c != form[i]) return false;
    }
  }
  return true;
}

}  // namespace tarnex::test
