#include <gtest/gtest.h>

#include <cstdint>

#include "driver/uqvDevice.h"
#include "platform/stack_walk.h"

namespace tarnex::test {
namespace {

// The raising functions the exceptions must name, each noting its own frame
// record. Not inlined, so that each has a frame of its own; the flag keeps
// them from counting as never returning.
volatile bool gRaise = true;
volatile int gSink = 0;
std::uintptr_t gRaiserFrame = 0;

[[gnu::noinline]] void RaiseParseError() {
  gRaiserFrame = platform::CurrentFrameRecord();
  if (gRaise) throw EXmlParseError("Error: no root element");
  gSink = gSink + 1;
}

[[gnu::noinline]] void RaiseNotInitialized() {
  gRaiserFrame = platform::CurrentFrameRecord();
  if (gRaise) throw ENotInitialized();
  gSink = gSink + 1;
}

struct RaiseCase {
  const char* name;
  void (*raise)();
  const char* message;
};

// The exception report starts at the function that made the exception, so
// that must be the raising function, not a constructor of the class.
TEST(DeviceExceptions, RecordTheRaisingSite) {
  const RaiseCase cases[] = {
      {"parse error", RaiseParseError, "Error: no root element"},
      {"not initialised", RaiseNotInitialized, "Driver instance is not initialized"},
  };
  for (const RaiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    gRaiserFrame = 0;
    try {
      c.raise();
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_NE(e.ThrowAddress(), 0u);
      EXPECT_NE(gRaiserFrame, 0u);
      EXPECT_EQ(e.ThrowFrame(), gRaiserFrame);
    }
  }
}

}  // namespace
}  // namespace tarnex::test
