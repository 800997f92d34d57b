// The driver's own exception classes. They are raised only where a failure
// must leave several layers at once (an amount that overflows, a value that
// is not an integer, a broken invariant, a report file that cannot be
// written) and are caught by the traps, which write an exception report.
// Each one records the raising site's chain of frame records when it is
// made, because C++ unwinding discards that stack before any catch block
// runs and the catch block's own calls overwrite it.
//
// Thread safety: an object is made and read by one thread at a time; making
// one is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "platform/stack_walk.h"

namespace tarnex {

// The encoding of an exception's message. The messages of the run-time and
// of the system are in the ANSI code page, and the traps convert a message
// from it unless the exception says otherwise; a message built around text
// of a request, which the driver holds as UTF-8, says Utf8 so that it is
// not converted a second time.
enum class TMessageEncoding : std::uint8_t { Ansi, Utf8 };

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, TMessageEncoding encoding = TMessageEncoding::Ansi);

  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }
  TMessageEncoding Encoding() const { return FEncoding; }

  // The raising site's return addresses, innermost first: the code address
  // in the function that made the exception, then the return address of
  // each frame above it.
  const std::uintptr_t* ThrowFrames() const { return FFrames; }
  std::size_t ThrowFrameCount() const { return FFrameCount; }

  // The code address in the function that made the exception; 0 when the
  // stack could not be read.
  std::uintptr_t ThrowAddress() const { return FFrameCount > 0 ? FFrames[0] : 0; }
  // The frame record of the function that made the exception; 0 when the
  // stack could not be read.
  std::uintptr_t ThrowFrame() const { return FThrowFrame; }
  // The frame record that stood at `at` when the exception was made, for a
  // walk that starts at ThrowFrame after unwinding. False when `at` is not
  // one of the recorded frames.
  bool ThrowFrameRecord(std::uintptr_t at, platform::FrameRecord& out) const;

 private:
  static constexpr std::size_t kMaxFrames = 64;
  std::string FMessage;
  TMessageEncoding FEncoding;
  std::uintptr_t FThrowFrame = 0;
  // FFrames[k + 1] is the return address of the record at FRecordAt[k]; the
  // record's caller link is FRecordAt[k + 1], for the last one FTopLink.
  std::uintptr_t FFrames[kMaxFrames] = {};
  std::uintptr_t FRecordAt[kMaxFrames - 1] = {};
  std::uintptr_t FTopLink = 0;
  std::size_t FFrameCount = 0;
};

// An integer result outside its type's range; its message is "Integer overflow".
class EIntOverflow : public Exception {
 public:
  // Always inlined, so that the raising site, not this constructor, is
  // recorded as the place that made the exception.
  [[gnu::always_inline]] EIntOverflow() : Exception("Integer overflow") {}
};

// The constructors below are always inlined too, for the same reason.

// A text that should be a number and is not; a message that quotes text
// of a request says Utf8.
class EConvertError : public Exception {
 public:
  [[gnu::always_inline]] explicit EConvertError(std::string message,
                                                TMessageEncoding encoding = TMessageEncoding::Ansi)
      : Exception(std::move(message), encoding) {}
};

// A value outside the range its destination allows.
class ERangeError : public Exception {
 public:
  [[gnu::always_inline]] explicit ERangeError(std::string message)
      : Exception(std::move(message)) {}
};

// A file that cannot be opened, created or measured; the message names the
// file and the system's reason.
class EFileError : public Exception {
 public:
  [[gnu::always_inline]] explicit EFileError(std::string message) : Exception(std::move(message)) {}
};

}  // namespace tarnex
