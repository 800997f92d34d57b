#include <gtest/gtest.h>

#include <cstdint>
#include <exception>

#include "driver/uqvDevice.h"

namespace tarnex::test {
namespace {

// The raising functions the exceptions must name. Not inlined, so that each
// has a frame of its own; cold as a whole, so that the throw path stays in
// the function's own code; the flag keeps them from counting as never
// returning.
volatile bool gRaise = true;
volatile int gSink = 0;

[[gnu::noinline, gnu::cold]] void RaiseParseError() {
  if (gRaise) throw EXmlParseError("Error: no root element");
  gSink = gSink + 1;
}

[[gnu::noinline, gnu::cold]] void RaiseNotInitialized() {
  if (gRaise) throw ENotInitialized();
  gSink = gSink + 1;
}

struct RaiseCase {
  const char* name;
  void (*raise)();
  const char* message;
};

// The exception report starts at the recorded address, so it must lie in
// the raising function, not in a constructor (a return address may stand
// just past a call that ends the function, hence address - 1).
TEST(DeviceExceptions, RecordTheRaisingSite) {
  const RaiseCase cases[] = {
      {"parse error", RaiseParseError, "Error: no root element"},
      {"not initialised", RaiseNotInitialized, "Driver instance is not initialized"},
  };
  for (const RaiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      FAIL() << "no exception";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
      const auto start = reinterpret_cast<std::uintptr_t>(c.raise);
      ASSERT_NE(e.ThrowAddress(), 0u);
      EXPECT_GE(e.ThrowAddress() - 1, start);
      EXPECT_LT(e.ThrowAddress() - 1, start + 512);
    }
  }
}

}  // namespace
}  // namespace tarnex::test
