#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/main_window.h"
#include "platform/main_window_test_helper.h"

namespace tarnex::platform {
namespace {

// A host ends the driver by its window: found by its class and caption,
// closed by a posted WM_CLOSE from another thread (here) or process.
TEST(MainWindowConcurrency, AHostFindsTheWindowByItsCaptionAndClosesIt) {
  MainWindow window;
  window.SetCaption("Velsor TARNEX terminal driver (XML) v. 7.55.19.0 Port 4711");
  EXPECT_EQ(window.Caption(), "Velsor TARNEX terminal driver (XML) v. 7.55.19.0 Port 4711");
  if (!MainWindowExists("Velsor TARNEX terminal driver (XML) v. 7.55.19.0 Port 4711")) {
    GTEST_SKIP() << "the system made no window (Wine without a display): no host can find one";
  }
  // The host looks while the loop runs, as a real host does; should it never
  // find the window, it closes it our way, so that the test ends all the same.
  bool found = false;
  std::thread host([&window, &found] {
    for (int attempt = 0; attempt < 1000 && !found; ++attempt) {
      found = PostCloseToMainWindow("Velsor TARNEX terminal driver (XML) v. 7.55.19.0 Port 4711");
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!found) window.PostClose();
  });
  window.Run();
  host.join();
  EXPECT_TRUE(found);
  EXPECT_TRUE(window.Ending());
  EXPECT_FALSE(PostCloseToMainWindow("Velsor TARNEX terminal driver (XML) v. 7.55.19.0 Port 4711"));
}

TEST(MainWindow, AnotherCaptionIsNotFound) {
  MainWindow window;
  window.SetCaption("Port 1");
  EXPECT_FALSE(PostCloseToMainWindow("Port 2"));
}

// Windows made one after another on one thread each run their own loop: a
// closed one leaves nothing behind that would end the next loop early.
TEST(MainWindowConcurrency, ASecondWindowOnTheThreadRunsUntilItsOwnClose) {
  {
    MainWindow first;
    first.PostClose();
    first.Run();
  }
  { MainWindow unused; }
  MainWindow second;
  bool ended = false;
  std::thread sender([&second, &ended] {
    second.SendClose();
    ended = second.Ending();
  });
  second.Run();
  sender.join();
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace tarnex::platform
