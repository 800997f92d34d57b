/*
 * Tries close requests against the application's loop at three moments: before Run starts, from
 * four threads while it is due to run, and after it has returned. Ending must read true
 * afterwards, and no sender may be left waiting.
 */
#include "shell/uApplication.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tarnex {
namespace {

TEST(ApplicationConcurrency, APostedCloseEndsTheLoopEvenWhenItCameFirst) {
  TApplication application;
  application.PostClose();
  application.Run();
  EXPECT_TRUE(application.Ending());
}

TEST(ApplicationConcurrency, SendCloseReturnsOnceTheLoopHasTakenIt) {
  TApplication application;
  std::vector<std::thread> senders;
  // The element type is char because std::vector<bool> packs neighbours into one word, and threads
  // writing to them would race.
  std::vector<char> sawEnding(4, false);
  for (std::size_t i = 0; i < sawEnding.size(); ++i) {
    senders.emplace_back([&, i] {
      application.SendClose();
      sawEnding[i] = application.Ending();
    });
  }
  application.Run();
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(sawEnding, std::vector<char>(4, true));
}

TEST(ApplicationConcurrency, SendCloseDuringTheEndReturnsAtOnce) {
  TApplication application;
  application.PostClose();
  application.Run();
  // The main thread is past its loop: a sender must not wait for it.
  std::thread sender([&application] { application.SendClose(); });
  sender.join();
  application.SendClose();
  EXPECT_TRUE(application.Ending());
}

}  // namespace
}  // namespace tarnex
