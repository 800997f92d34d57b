#include <windows.h>

#include <climits>

#include "platform/locale.h"

namespace tarnex::platform {
namespace {

// CompareStringA gives CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN (1 to
// 3), or 0 when it fails; lengths are given, so zero characters count.
int Compare(DWORD flags, std::string_view left, std::string_view right) {
  if (left.size() > INT_MAX || right.size() > INT_MAX) return left.compare(right);
  const int r =
      CompareStringA(LOCALE_USER_DEFAULT, flags, left.data(), static_cast<int>(left.size()),
                     right.data(), static_cast<int>(right.size()));
  return r == 0 ? left.compare(right) : r - CSTR_EQUAL;
}

}  // namespace

int CompareTextIgnoreCase(std::string_view left, std::string_view right) {
  return Compare(NORM_IGNORECASE, left, right);
}

int CompareTextCollate(std::string_view left, std::string_view right) {
  return Compare(0, left, right);
}

}  // namespace tarnex::platform
