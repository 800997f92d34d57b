#include "platform/error_box.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/error_box_test_helper.h"

namespace tarnex::platform {
namespace {

// The capture sees every box, from any thread, in order, and none holds
// its caller: the test would otherwise wait for a person (or, on POSIX,
// the pause that stands for one).
TEST(ErrorBoxConcurrency, ACaptureRecordsEachBoxWithoutShowingIt) {
  ScopedErrorBoxCapture capture;
  ShowErrorBox("Error", "first");
  std::thread other([] { ShowErrorBox("Error", "from another thread"); });
  other.join();
  ShowErrorBox("tarnexdrv", "Could not bind socket. Address and port are already in use.");
  const std::vector<CapturedErrorBox> boxes = capture.Boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, "first");
  EXPECT_EQ(boxes[1].text, "from another thread");
  EXPECT_EQ(boxes[2].title, "tarnexdrv");
  EXPECT_EQ(boxes[2].text, "Could not bind socket. Address and port are already in use.");
}

TEST(ErrorBox, EachCaptureStartsEmpty) {
  {
    ScopedErrorBoxCapture capture;
    ShowErrorBox("Error", "old");
  }
  ScopedErrorBoxCapture capture;
  EXPECT_TRUE(capture.Boxes().empty());
}

}  // namespace
}  // namespace tarnex::platform
