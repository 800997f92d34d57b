#include "support/uExceptions.h"

#include <utility>

namespace tarnex {

// Records this constructor's caller, the raising function, and the chain
// above it while that stack still stands. The chain ends where a record
// cannot be read or its caller link does not climb (the stack's top, or a
// frame of code built without frame pointers).
Exception::Exception(std::string message, TMessageEncoding encoding)
    : FMessage(std::move(message)), FEncoding(encoding) {
  platform::FrameRecord own;
  if (!platform::ReadFrameRecord(platform::CurrentFrameRecord(), own)) return;
  FFrames[0] = own.returnAddress;
  FFrameCount = 1;
  FThrowFrame = own.caller;
  std::uintptr_t at = own.caller;
  platform::FrameRecord record;
  while (FFrameCount < kMaxFrames && platform::ReadFrameRecord(at, record)) {
    FRecordAt[FFrameCount - 1] = at;
    FFrames[FFrameCount++] = record.returnAddress;
    FTopLink = record.caller;
    if (record.caller <= at) break;
    at = record.caller;
  }
}

bool Exception::ThrowFrameRecord(std::uintptr_t at, platform::FrameRecord& out) const {
  const std::size_t records = FFrameCount > 0 ? FFrameCount - 1 : 0;
  for (std::size_t k = 0; k < records; ++k) {
    if (FRecordAt[k] != at) continue;
    out.returnAddress = FFrames[k + 1];
    out.caller = k + 1 < records ? FRecordAt[k + 1] : FTopLink;
    return true;
  }
  return false;
}

}  // namespace tarnex
