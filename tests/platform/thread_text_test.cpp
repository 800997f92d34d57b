#include "platform/thread_text.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tarnex::platform {
namespace {

TEST(ThreadText, KeepsTheLastTextOfTheThreadPerObject) {
  static ThreadText& first = *new ThreadText;
  static ThreadText& second = *new ThreadText;
  const char* a = first.Set("alpha");
  const char* b = second.Set("beta");
  EXPECT_STREQ(a, "alpha");
  EXPECT_STREQ(b, "beta");
  EXPECT_STREQ(first.Set(std::string(1000, 'x')), std::string(1000, 'x').c_str());
  EXPECT_STREQ(b, "beta");
}

// Each thread's text stays its own while others set theirs, and threads
// that end (each taking its text along) leave the others' texts intact.
TEST(ThreadTextConcurrency, EachThreadSeesOnlyItsOwnText) {
  static ThreadText& text = *new ThreadText;
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  std::vector<int> mismatches(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string mine = std::to_string(t) + ":" + std::to_string(i);
        const char* kept = text.Set(mine);
        std::this_thread::yield();
        if (mine != kept) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace tarnex::platform
