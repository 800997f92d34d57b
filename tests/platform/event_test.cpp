#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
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

TEST(Event, ATimedWaitRunsOutOnlyAfterItsTime) {
  for (const Event::Mode mode : {Event::Mode::AutoReset, Event::Mode::ManualReset}) {
    Event event(mode, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.WaitFor(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  }
}

TEST(Event, PollTakesASignalWithoutSleepingAndRunsOutWithoutOne) {
  Event event(Event::Mode::AutoReset, true);
  EXPECT_TRUE(event.Poll(std::chrono::microseconds(0)));
  EXPECT_FALSE(event.Poll(std::chrono::microseconds(200)));
  event.Set();
  EXPECT_TRUE(event.Poll(std::chrono::microseconds(200)));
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

// A Set while another thread polls is taken by that poll or, once the poll
// has run out, by the wait that follows it: never lost.
TEST(EventConcurrency, ASetDuringAPollIsNeverLost) {
  constexpr int kRounds = 2000;
  Event ping(Event::Mode::AutoReset, false);
  Event pong(Event::Mode::AutoReset, false);
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (!ping.Poll(std::chrono::microseconds(i % 3 == 0 ? 0 : 20))) ping.Wait();
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Set();
    pong.Wait();
  }
  other.join();
  EXPECT_FALSE(ping.WaitFor(0));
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

// The thread that waits owns the event and destroys it as soon as its wait
// returns, while the Set that released it may still be running; a sanitizer
// build sees any touch of the freed event.
TEST(EventConcurrency, AWaiterMayDestroyTheEventOnceReleased) {
  for (const Event::Mode mode : {Event::Mode::AutoReset, Event::Mode::ManualReset}) {
    for (int round = 0; round < 500; ++round) {
      auto event = std::make_unique<Event>(mode, false);
      Event* raw = event.get();
      std::thread owner([event = std::move(event)]() mutable {
        event->Wait();
        event.reset();
      });
      raw->Set();
      owner.join();
    }
  }
}

}  // namespace
}  // namespace tarnex::platform
