/*
 * Orders two strings by the collation rules of the user's locale, after widening them and, for the
 * variant that ignores case, lowercasing both.
 */
#include <wchar.h>

#include <string>

#include "platform/locale.h"
#include "platform/posix/user_locale_posix.h"

namespace tarnex::platform {
namespace {

// wcscoll stops at a zero character: compare segment by segment.
int CollateWide(const std::wstring& left, const std::wstring& right) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    const int order = wcscoll_l(left.c_str() + i, right.c_str() + j, posix::UserLocale());
    if (order != 0) return order;
    // Both segments collate as equal here; each index moves to the zero character that ends its
    // segment, or to npos after the last one.
    i = left.find(L'\0', i);
    j = right.find(L'\0', j);
    if (i == std::wstring::npos || j == std::wstring::npos) {
      // The string that runs out of segments first sorts first: "a" against "a\0b" gives 0 - 1 =
      // -1, and two that end together give 0.
      return (i == std::wstring::npos ? 0 : 1) - (j == std::wstring::npos ? 0 : 1);
    }
    ++i;
    ++j;
  }
}

}  // namespace

int CompareTextIgnoreCase(std::string_view left, std::string_view right) {
  return CollateWide(posix::LowerCase(posix::WideOfAnsi(left)),
                     posix::LowerCase(posix::WideOfAnsi(right)));
}

int CompareTextCollate(std::string_view left, std::string_view right) {
  return CollateWide(posix::WideOfAnsi(left), posix::WideOfAnsi(right));
}

}  // namespace tarnex::platform
