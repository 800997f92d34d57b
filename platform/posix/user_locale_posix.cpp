/*
 * Chooses one locale on first use and lower-cases wide text by it; ANSI text becomes wide by way
 * of UTF-16 units.
 */
#include "platform/posix/user_locale_posix.h"

#include <langinfo.h>
#include <wctype.h>

#include <string>

#include "platform/codepage.h"

namespace tarnex::platform::posix {

locale_t UserLocale() {
  static const locale_t locale = [] {
    locale_t made = newlocale(LC_ALL_MASK, "", locale_t{});
    if (made == locale_t{}) made = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string codeset = nl_langinfo_l(CODESET, made);
    if (codeset == "ANSI_X3.4-1968" || codeset == "ASCII") {
      // On success newlocale takes over `made` and replaces only its character rules; on failure
      // `made` stays valid and is kept.
      locale_t wide = newlocale(LC_CTYPE_MASK, "C.UTF-8", made);
      if (wide != locale_t{}) made = wide;
    }
    return made;
  }();
  return locale;
}

std::wstring WideOfAnsi(std::string_view text) {
  const std::u16string units = DecodeCodePage(kAnsiCodePage, text);
  std::wstring wide;
  wide.reserve(units.size());
  for (std::size_t i = 0; i < units.size();) {
    // NextCodePoint moves `i` on, so the loop header has no step of its own.
    wide.push_back(static_cast<wchar_t>(NextCodePoint(units, i)));
  }
  return wide;
}

std::wstring LowerCase(std::wstring text) {
  for (wchar_t& c : text)
    c = static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), UserLocale()));
  return text;
}

}  // namespace tarnex::platform::posix
