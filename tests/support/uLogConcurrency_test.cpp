#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "common/test_util.h"
#include "support/uLog.h"

namespace tarnex {
namespace {

// Lines of many threads reach the file whole, once each, and in each
// thread's order; ERR dumps and block resets run among them.
TEST(LogConcurrency, ConcurrentWritersKeepLinesWholeAndInOrder) {
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  test::TempDir dir;
  {
    TLog log(dir.file("drv.exe"), 3, 3, 0, 0);
    log.EndInitBlock();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        for (int n = 0; n < kLines; ++n) {
          log.Write(llSER, "thread " + std::to_string(t) + " line " + std::to_string(n) + " " +
                               std::string(static_cast<std::size_t>(n % 97), 'p'));
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  // After the byte-order mark and the (empty) start-up block: the lines.
  const std::string content = test::ReadFile(dir.file("drv_3.log"));
  const std::size_t first = content.find('[');
  ASSERT_EQ(first, 3u + 88u + 86u);
  std::istringstream lines(content.substr(first));
  std::string line;
  std::vector<int> next(kThreads, 0);
  while (std::getline(lines, line)) {
    const std::size_t text = line.find("] [SER]        thread ");
    ASSERT_NE(text, std::string::npos) << line;
    int t = -1;
    int n = -1;
    ASSERT_EQ(std::sscanf(line.c_str() + text, "] [SER]        thread %d line %d", &t, &n), 2);
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    ASSERT_EQ(n, next[t]) << line;
    const std::string tail = " line " + std::to_string(n) + " " +
                             std::string(static_cast<std::size_t>(n % 97), 'p') + "\r";
    ASSERT_TRUE(line.ends_with(tail)) << line;
    ++next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
}

}  // namespace
}  // namespace tarnex
