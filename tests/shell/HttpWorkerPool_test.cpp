/*
 * Checks a worker pool built from a thread limit and an idle time, through what Run returns and
 * which threads its tasks use. Tasks signal through promises, a latch and atomics, so the tests
 * mostly wait on events; where the pool gives no signal that a thread is free again, they retry
 * Run every millisecond.
 */
#include "shell/HttpWorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

namespace tarnex {
namespace {

using namespace std::chrono_literals;

TEST(HttpWorkerPoolConcurrency, AThreadIsParkedAndReused) {
  THttpWorkerPool pool(1, 10s);
  std::thread::id first;
  std::thread::id second;
  std::promise<void> firstDone;
  ASSERT_TRUE(pool.Run([&] {
    first = std::this_thread::get_id();
    firstDone.set_value();
  }));
  firstDone.get_future().wait();
  // Refused until the only thread has parked itself after its task.
  std::promise<void> secondDone;
  bool taken = false;
  for (int i = 0; i < 1000 && !taken; ++i) {
    taken = pool.Run([&] {
      second = std::this_thread::get_id();
      secondDone.set_value();
    });
    if (!taken) std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(taken);
  secondDone.get_future().wait();
  EXPECT_EQ(first, second);
  // Equal ids alone would also fit a pool that ran both tasks on the caller's thread.
  EXPECT_NE(first, std::this_thread::get_id());
}

TEST(HttpWorkerPoolConcurrency, GrowsToItsLimitAndRefusesBeyondIt) {
  constexpr int kLimit = 3;
  THttpWorkerPool pool(kLimit, 10s);
  std::latch allRunning(kLimit);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> done{0};
  for (int i = 0; i < kLimit; ++i) {
    ASSERT_TRUE(pool.Run([&] {
      allRunning.count_down();
      // Keeps the three threads busy, so the refusal checked below cannot depend on timing.
      released.wait();
      ++done;
    }));
  }
  allRunning.wait();  // all at once, each on a thread of its own
  EXPECT_FALSE(pool.Run([] {}));
  release.set_value();
  std::promise<void> later;
  // Stops at the first accepted task, since a second set_value on the promise would throw.
  for (int i = 0; i < 1000 && !pool.Run([&] { later.set_value(); }); ++i) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(later.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(done.load(), kLimit);
}

TEST(HttpWorkerPoolConcurrency, TheDestructorWaitsForTasksAndThreadsThatEndedIdle) {
  // Declared outside the block so that it outlives the pool and can be read after the destructor.
  std::atomic<bool> finished{false};
  {
    THttpWorkerPool pool(2, 1ms);
    std::promise<void> idleDone;
    ASSERT_TRUE(pool.Run([&] { idleDone.set_value(); }));
    idleDone.get_future().wait();
    std::this_thread::sleep_for(20ms);  // that thread has ended idle by now
    ASSERT_TRUE(pool.Run([&] {
      // Still asleep when the block ends, so the flag is true afterwards only if the destructor
      // waited.
      std::this_thread::sleep_for(50ms);
      finished = true;
    }));
  }
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace tarnex
