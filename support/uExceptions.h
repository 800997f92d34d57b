// The driver's own exception classes. They are raised only where a failure
// must leave several layers at once (an amount that overflows, a value that
// is not an integer, a broken invariant) and are caught by the driver core's
// traps, which write an exception report. Each one records the return
// addresses of the place that raised it, because C++ unwinding discards that
// stack before any catch block runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace tarnex {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message);

  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }

  // The raising site's return addresses, innermost first.
  const std::uintptr_t* ThrowFrames() const { return FFrames; }
  std::size_t ThrowFrameCount() const { return FFrameCount; }

 private:
  static constexpr std::size_t kMaxFrames = 32;
  std::string FMessage;
  std::uintptr_t FFrames[kMaxFrames];
  std::size_t FFrameCount;
};

// An integer result outside its type's range; its message is "Integer overflow".
class EIntOverflow : public Exception {
 public:
  EIntOverflow();
};

// A text that should be a number and is not.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A value outside the range its destination allows.
class ERangeError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace tarnex
