#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/guid_form.h"
#include "support/uGuid.h"

namespace tarnex {
namespace {

// Every thread has a generator of its own, seeded apart: the GUIDs of many
// threads at once are all new version-4 GUIDs, none made twice, and more
// of them than one keystream block holds per thread.
TEST(GuidConcurrency, ThreadsMakeDistinctVersion4Guids) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 1000;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      for (int i = 0; i < kPerThread; ++i) made[t].push_back(CreateGuidString());
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> seen;
  for (const std::vector<std::string>& guids : made) {
    ASSERT_EQ(guids.size(), static_cast<std::size_t>(kPerThread));
    for (const std::string& guid : guids) {
      EXPECT_TRUE(test::IsNewGuid(guid)) << guid;
      seen.insert(guid);
    }
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

}  // namespace
}  // namespace tarnex
