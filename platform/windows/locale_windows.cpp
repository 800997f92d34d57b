#include <windows.h>

#include <climits>

#include "platform/locale.h"

namespace tarnex::platform {
namespace {

// CompareStringA gives CSTR_LESS_THAN, CSTR_EQUAL or CSTR_GREATER_THAN (1 to
// 3), or 0 when it fails.
int CompareSegment(DWORD flags, std::string_view left, std::string_view right) {
  if (left.size() > INT_MAX || right.size() > INT_MAX) return left.compare(right);
  const int r =
      CompareStringA(LOCALE_USER_DEFAULT, flags, left.data(), static_cast<int>(left.size()),
                     right.data(), static_cast<int>(right.size()));
  return r == 0 ? left.compare(right) : r - CSTR_EQUAL;
}

// The system passes over zero characters as if they were not there: the
// texts are compared segment by segment between them, and a text that has
// more segments sorts after.
int Compare(DWORD flags, std::string_view left, std::string_view right) {
  for (;;) {
    const std::size_t leftEnd = left.find('\0');
    const std::size_t rightEnd = right.find('\0');
    const int order = CompareSegment(flags, left.substr(0, leftEnd), right.substr(0, rightEnd));
    if (order != 0) return order;
    if (leftEnd == std::string_view::npos || rightEnd == std::string_view::npos) {
      return (leftEnd == std::string_view::npos ? 0 : 1) -
             (rightEnd == std::string_view::npos ? 0 : 1);
    }
    left.remove_prefix(leftEnd + 1);
    right.remove_prefix(rightEnd + 1);
  }
}

}  // namespace

int CompareTextIgnoreCase(std::string_view left, std::string_view right) {
  return Compare(NORM_IGNORECASE, left, right);
}

int CompareTextCollate(std::string_view left, std::string_view right) {
  return Compare(0, left, right);
}

}  // namespace tarnex::platform
