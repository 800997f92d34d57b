/*
 * Throws from a function of its own and compares what the exception recorded at the throw, its
 * address, frames and frame records, with one another.
 */
#include "support/uExceptions.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace tarnex {
namespace {

// Being volatile, it keeps the compiler from treating the throw as certain.
volatile bool gRaise = true;

[[gnu::noinline]] void RaiseConvertError() {
  if (gRaise) throw EConvertError("not a number");
}

TEST(Exception, RecordsTheRaisingSitesFrames) {
  try {
    RaiseConvertError();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "not a number");
    ASSERT_GE(e.ThrowFrameCount(), 2u);
    EXPECT_EQ(e.ThrowFrames()[0], e.ThrowAddress());
    // The records are those of the raising site as they stood, in order.
    std::uintptr_t at = e.ThrowFrame();
    // Frame 0 is the throw address itself, so the first record holds the return address of frame
    // 1.
    for (std::size_t k = 1; k < e.ThrowFrameCount(); ++k) {
      SCOPED_TRACE(k);
      platform::FrameRecord record;
      ASSERT_TRUE(e.ThrowFrameRecord(at, record));
      EXPECT_EQ(record.returnAddress, e.ThrowFrames()[k]);
      at = record.caller;
    }
    // A failed lookup must leave the record untouched.
    platform::FrameRecord record{1, 2};
    EXPECT_FALSE(e.ThrowFrameRecord(e.ThrowFrame() + 8, record));
    EXPECT_EQ(record.caller, 1u);
  }
}

TEST(Exception, IntOverflowHasItsFixedMessage) {
  EXPECT_EQ(EIntOverflow().Message(), "Integer overflow");
  EXPECT_STREQ(EIntOverflow().what(), "Integer overflow");
}

}  // namespace
}  // namespace tarnex
