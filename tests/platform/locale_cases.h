// The case-blind comparison's table of cases, shared by the portable test
// and each platform's test of its own letters.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "platform/locale.h"

namespace tarnex::platform::test {

struct CompareCase {
  std::string left;
  std::string right;
  int ignoreCase;  // the order's sign
};

// Each case both ways round: the sign, then its opposite.
inline void ExpectCompareIgnoreCase(std::span<const CompareCase> cases) {
  const auto sign = [](int order) { return (order > 0) - (order < 0); };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(c.left + " | " + c.right);
    EXPECT_EQ(sign(CompareTextIgnoreCase(c.left, c.right)), c.ignoreCase);
    EXPECT_EQ(sign(CompareTextIgnoreCase(c.right, c.left)), -c.ignoreCase);
  }
}

}  // namespace tarnex::platform::test
