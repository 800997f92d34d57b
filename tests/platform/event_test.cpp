#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tarnex::platform {
namespace {

TEST(Event, AutoResetWaitConsumesTheSignal) {
  Event event(Event::Mode::AutoReset, true);
  EXPECT_TRUE(event.WaitFor(0));
  EXPECT_FALSE(event.WaitFor(0));
  event.Set();
  event.Set();
  event.Wait();
  EXPECT_FALSE(event.WaitFor(0));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event event(Event::Mode::ManualReset, false);
  EXPECT_FALSE(event.WaitFor(0));
  event.Set();
  EXPECT_TRUE(event.WaitFor(0));
  event.Wait();
  EXPECT_TRUE(event.WaitFor(0));
  event.Reset();
  EXPECT_FALSE(event.WaitFor(0));
}

// Every Set after a consumer has taken the previous signal wakes it again:
// a ping-pong of many rounds ends only if no wake-up is lost.
TEST(EventConcurrency, NoWakeUpIsLost) {
  constexpr int kRounds = 5000;
  Event ping(Event::Mode::AutoReset, false);
  Event pong(Event::Mode::AutoReset, false);
  int shared = 0;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      ping.Wait();
      ++shared;
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Set();
    pong.Wait();
  }
  other.join();
  EXPECT_EQ(shared, kRounds);
}

// A manual-reset event releases every waiter.
TEST(EventConcurrency, ManualResetReleasesAllWaiters) {
  Event gate(Event::Mode::ManualReset, false);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 8; ++i) {
    waiters.emplace_back([&] {
      gate.Wait();
      ++through;
    });
  }
  gate.Set();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(through, 8);
}

}  // namespace
}  // namespace tarnex::platform
