#include "support/uExceptions.h"

#include <utility>

#include "platform/stack_capture.h"

namespace tarnex {

Exception::Exception(std::string message)
    : FMessage(std::move(message)),
      FFrameCount(platform::CaptureReturnAddresses(FFrames, kMaxFrames)) {}

EIntOverflow::EIntOverflow() : Exception("Integer overflow") {}

}  // namespace tarnex
