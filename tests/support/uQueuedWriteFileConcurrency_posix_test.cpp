// Files that stop taking bytes: on POSIX a FIFO whose buffer is kept full,
// and a file size limit.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_util.h"
#include "platform/file_size_limit_test_helper.h"
#include "platform/stalled_file_test_helper.h"
#include "support/queued_write_file_rig.h"
#include "support/uQueuedWriteFile.h"

namespace tarnex {
namespace {

using test::ReadFile;
using test::Record;
using test::TempDir;

// A writer thread stuck in a write outlives the writer: it is abandoned, and
// when the write goes through later it finishes without touching freed
// memory (the sanitizers watch this).
TEST(QueuedWriteFileConcurrency, WriterThreadStuckAfterDestroyIsAbandoned) {
  TempDir dir;
  platform::StalledFile stalled(dir.file("x.log"));
  TQueuedWriteFileSettings settings;
  settings.ThreadEndWaitMs = 0;
  {
    TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 64, settings);
    writer.Write("late bytes", 10);
  }
  EXPECT_EQ(stalled.Release(10), "late bytes");
}

// Many callers on a file that fills up: none is held for long, the calls
// that found no room are dropped whole, and every record that reached the
// file is whole and in its thread's order; the notices count exactly the
// records missing.
TEST(QueuedWriteFileConcurrency, CallersOnAFullFileDropWholeRecordsAndCountThem) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 2000;
  TempDir dir;
  TQueuedWriteFileSettings settings;
  settings.RetryIntervalMs = 5;
  settings.DropOnFailure = true;
  settings.Warn = [](const std::string&) {};
  settings.DropNotice = [](std::int64_t dropped, const platform::LocalTime&, bool) {
    return "LOST " + std::to_string(dropped) + "\n";
  };
  {
    TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 4096, settings);
    {
      const platform::FileSizeLimit full(65536);
      test::WriteRecordsAtOnce(writer, kThreads, kRecords);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!writer.RefusalText().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(writer.RefusalText(), "");
    test::Put(writer, Record(0, kRecords));
  }
  std::istringstream lines(ReadFile(dir.file("x.log")));
  std::vector<int> next(kThreads, 0);
  std::int64_t present = 0;
  std::int64_t lost = 0;
  std::string line;
  while (std::getline(lines, line)) {
    long long count = 0;
    if (std::sscanf(line.c_str(), "LOST %lld", &count) == 1) {
      lost += count;
      continue;
    }
    int t = -1;
    int seq = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "T%d S%d", &t, &seq), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    ASSERT_GE(seq, next[t]) << line;
    ASSERT_EQ(line + "\n", Record(t, seq));
    next[t] = seq + 1;
    ++present;
  }
  EXPECT_GT(lost, 0);
  EXPECT_EQ(present + lost, kThreads * kRecords + 1);
  EXPECT_EQ(next[0], kRecords + 1);
}

}  // namespace
}  // namespace tarnex
