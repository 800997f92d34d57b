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
