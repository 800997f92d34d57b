/*
 * Starts several threads that write numbered lines to one TLog, closes the log and then parses the
 * file to prove that nothing was lost, torn, repeated or reordered. Each line carries its thread,
 * its number and padding whose length follows from the number, so the reader can work out the
 * exact text to expect. A counter per thread holds the next number due.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "common/test_util.h"
#include "support/uLog.h"

namespace tarnex {
namespace {

// Lines of many threads reach the file whole, once each, and in each
// thread's order.
TEST(LogConcurrency, ConcurrentWritersKeepLinesWholeAndInOrder) {
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  test::TempDir dir;
  {
    // The inner scope destroys the log before the file is read back. The start-up block is ended
    // before any thread runs, so none of their lines land in it.
    TLog log(dir.file("drv.exe"), 3, 3, 0, 0);
    log.EndInitBlock();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        for (int n = 0; n < kLines; ++n) {
          // The padding runs from 0 to 96 characters, so neighbouring lines differ in length and a
          // mixed or cut line shows.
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
  // 3 bytes are the mark; 88 and 86 make up the start-up block.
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
    // getline removes the line feed only, so the carriage return is still part of the line.
    const std::string tail = " line " + std::to_string(n) + " " +
                             std::string(static_cast<std::size_t>(n % 97), 'p') + "\r";
    ASSERT_TRUE(line.ends_with(tail)) << line;
    ++next[t];
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
}

// At level 1, with ERR lines and block resets from several threads: every
// dumped block stands whole right after the ERR line that dumped it and ends
// with that line; outside the blocks each thread's lines of levels 1 and
// below stand once, whole and in order.
TEST(LogConcurrency, DetailBlocksStandWholeAfterTheirErrorLines) {
  constexpr int kThreads = 4;
  constexpr int kLines = 600;
  // Of every 50 lines the last is ERR; the other odd ones are SER, too detailed for level 1, so
  // they reach the file only inside a dumped block.
  const auto levelOf = [](int n) { return n % 50 == 49 ? llERR : n % 2 == 0 ? llEXP : llSER; };
  const std::string enter =
      "\r\n++++++++++++ detail log block enter { "
      "++++++++++++++++++++++++++++++++++++++++++\r\n\r\n";
  const std::string leave =
      "\r\n------------ detail log block leave } "
      "----------------------------------------\r\n\r\n";
  test::TempDir dir;
  {
    TLog log(dir.file("drv.exe"), 4, 1, 0, 0);
    log.EndInitBlock();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, &levelOf, t] {
        for (int n = 0; n < kLines; ++n) {
          // One thread alone resets the block, six times in all, while the others keep writing.
          if (t == 0 && n % 100 == 0) log.ResetDetailBlock();
          log.Write(levelOf(n), "thread " + std::to_string(t) + " line " + std::to_string(n) + " " +
                                    std::string(static_cast<std::size_t>(n % 31), 'p') + "|");
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  const std::string content = test::ReadFile(dir.file("drv_4.log"));
  // A whole line of thread t and number n; false for anything else.
  const auto parse = [](const std::string& line, int& t, int& n) {
    // The length of the padding is worked out from the number just read, and the closing bar marks
    // the end even when there is no padding, so a shortened or joined line is rejected.
    const std::size_t text = line.find(" thread ");
    if (line.empty() || line[0] != '[' || text == std::string::npos) return false;
    if (std::sscanf(line.c_str() + text, " thread %d line %d", &t, &n) != 2) return false;
    return line.ends_with(" " + std::string(static_cast<std::size_t>(n % 31), 'p') + "|\r\n");
  };
  std::size_t pos = content.find('[');
  ASSERT_EQ(pos, 3u + 88u + 86u);
  std::vector<int> next(kThreads, 0);
  std::string lastError;
  int dumps = 0;
  while (pos < content.size()) {
    if (content.compare(pos, enter.size(), enter) == 0) {
      const std::size_t end = content.find(leave, pos);
      ASSERT_NE(end, std::string::npos);
      ASSERT_FALSE(lastError.empty()) << "a block without its ERR line";
      std::size_t at = pos + enter.size();
      std::string line;
      while (at < end) {
        line = content.substr(at, content.find("\r\n", at) + 2 - at);
        int t = -1;
        int n = -1;
        ASSERT_TRUE(parse(line, t, n)) << line;
        at += line.size();
      }
      // The last line of the block must be the ERR line itself. An empty block leaves the line
      // empty and fails too.
      EXPECT_EQ(line, lastError);
      lastError.clear();
      ++dumps;
      pos = end + leave.size();
      continue;
    }
    const std::string line = content.substr(pos, content.find("\r\n", pos) + 2 - pos);
    int t = -1;
    int n = -1;
    ASSERT_TRUE(parse(line, t, n)) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    while (levelOf(next[t]) > llEXP) ++next[t];
    ASSERT_EQ(n, next[t]) << line;
    ++next[t];
    // Nothing may come between an ERR line and its block, not even a line of another thread.
    ASSERT_TRUE(lastError.empty()) << "no block after " << lastError;
    if (levelOf(n) == llERR) lastError = line;
    pos += line.size();
  }
  EXPECT_TRUE(lastError.empty());
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kLines) << "thread " << t;
  // 600 / 50 gives 12 ERR lines per thread, so 48 blocks.
  EXPECT_EQ(dumps, kThreads * (kLines / 50));
}

}  // namespace
}  // namespace tarnex
