// Test hook for the error box: lets a test see that a box was reached and
// with what text, without showing it or waiting for anyone to close it.
// Not for production code.
#pragma once

#include <string>
#include <vector>

namespace tarnex::platform {

struct CapturedErrorBox {
  std::string title;
  std::string text;
};

// While an instance lives, ShowErrorBox in every thread records its title
// and text here and returns at once. Instances must not overlap.
class ScopedErrorBoxCapture {
 public:
  ScopedErrorBoxCapture();
  ~ScopedErrorBoxCapture();
  ScopedErrorBoxCapture(const ScopedErrorBoxCapture&) = delete;
  ScopedErrorBoxCapture& operator=(const ScopedErrorBoxCapture&) = delete;

  // The boxes recorded so far, oldest first.
  std::vector<CapturedErrorBox> Boxes() const;
};

}  // namespace tarnex::platform
