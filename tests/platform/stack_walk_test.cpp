#include "platform/stack_walk.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/module_info.h"
#include "platform/program.h"

namespace tarnex::platform {
namespace {

volatile int gSink = 0;

// Not inlined and not ending in a call, so that it has a frame of its own
// and its caller's return address lies inside the caller.
[[gnu::noinline]] FrameRecord OwnRecord(std::uintptr_t& at) {
  at = CurrentFrameRecord();
  FrameRecord record;
  EXPECT_TRUE(ReadFrameRecord(at, record));
  gSink = gSink + 1;
  return record;
}

[[gnu::noinline]] void CallOwnRecord(std::uintptr_t& at, FrameRecord& record,
                                     std::uintptr_t& callerFrame) {
  callerFrame = CurrentFrameRecord();
  record = OwnRecord(at);
  gSink = gSink + 1;
}

TEST(StackWalk, CurrentRecordLinksToTheCallersRecord) {
  std::uintptr_t at = 0;
  std::uintptr_t callerFrame = 0;
  FrameRecord record;
  CallOwnRecord(at, record, callerFrame);
  EXPECT_EQ(record.caller, callerFrame);
  EXPECT_GT(callerFrame, at);
  // The return address lies in CallOwnRecord, within the program.
  ModuleRegion region;
  ASSERT_TRUE(FindModuleRegion(record.returnAddress, region));
  EXPECT_EQ(region.path, ProgramFilePath());
  const auto start = reinterpret_cast<std::uintptr_t>(&CallOwnRecord);
  EXPECT_GT(record.returnAddress, start);
  EXPECT_LT(record.returnAddress, start + 512);
}

// A chain of frames of several shapes: one without locals, one with a few
// hundred bytes of them, one of more than a page, which probes the stack as
// it grows. The innermost notes the return addresses of its own record and
// of the records above it: each next record is found through the frame of
// the function the one before returns into.
constexpr int kWalked = 4;
using Returns = std::uintptr_t[kWalked];

[[gnu::noinline]] void NoteReturns(Returns& returns) {
  std::uintptr_t at = CurrentFrameRecord();
  for (std::uintptr_t& noted : returns) {
    FrameRecord record;
    ASSERT_TRUE(ReadFrameRecord(at, record));
    ASSERT_GT(record.caller, at);
    noted = record.returnAddress;
    at = record.caller;
  }
  gSink = gSink + 1;
}

[[gnu::noinline]] void FrameWithoutLocals(Returns& returns) {
  NoteReturns(returns);
  gSink = gSink + 1;
}

[[gnu::noinline]] void FrameOfSomeLocals(Returns& returns) {
  volatile char locals[300];
  locals[0] = 1;
  FrameWithoutLocals(returns);
  gSink = gSink + locals[0];
}

[[gnu::noinline]] void FrameOfMoreThanAPage(Returns& returns) {
  volatile char locals[10000];
  locals[0] = 1;
  FrameOfSomeLocals(returns);
  gSink = gSink + locals[0];
}

TEST(StackWalk, TheChainClimbsThroughFramesOfEveryShape) {
  Returns returns = {};
  FrameOfMoreThanAPage(returns);
  const struct {
    const char* name;
    void (*function)(Returns&);  // null: the test's own body
  } callers[kWalked] = {
      {"without locals", FrameWithoutLocals},
      {"of some locals", FrameOfSomeLocals},
      {"of more than a page", FrameOfMoreThanAPage},
      {"the test", nullptr},
  };
  for (int k = 0; k < kWalked; ++k) {
    SCOPED_TRACE(callers[k].name);
    ModuleRegion region;
    ASSERT_TRUE(FindModuleRegion(returns[k], region));
    EXPECT_EQ(region.path, ProgramFilePath());
    if (callers[k].function == nullptr) continue;
    const auto start = reinterpret_cast<std::uintptr_t>(callers[k].function);
    EXPECT_GT(returns[k], start);
    EXPECT_LT(returns[k], start + 512);
  }
}

TEST(StackWalk, UnreadableRecordsAreReportedNotFaulted) {
  FrameRecord record{7, 8};
  for (std::uintptr_t at : {std::uintptr_t{0}, std::uintptr_t{0x10}, ~std::uintptr_t{0xF}}) {
    SCOPED_TRACE(at);
    EXPECT_FALSE(ReadFrameRecord(at, record));
    EXPECT_EQ(record.caller, 7u);
    EXPECT_EQ(record.returnAddress, 8u);
  }
  const std::uintptr_t words[2] = {0x1234, 0x5678};
  ASSERT_TRUE(ReadFrameRecord(reinterpret_cast<std::uintptr_t>(words), record));
  EXPECT_EQ(record.caller, 0x1234u);
  EXPECT_EQ(record.returnAddress, 0x5678u);
}

}  // namespace
}  // namespace tarnex::platform
