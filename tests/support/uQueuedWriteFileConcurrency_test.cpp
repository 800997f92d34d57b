#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "common/test_util.h"
#include "support/queued_write_file_rig.h"
#include "support/uQueuedWriteFile.h"

namespace tarnex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::Record;
using test::TempDir;

// Every record once, whole, and each thread's in order, reading the
// generations from the oldest to the file itself.
TEST(QueuedWriteFileConcurrency, ConcurrentWritersKeepRecordsWholeAndInOrder) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 3000;
  TempDir dir;
  const std::string header = "HEADER\n";
  {
    TQueuedWriteFile writer(dir.file("x.log"), 32768, TQueuedWriteFile::MaxRotateCount, 4096);
    writer.SetHeader(header);
    test::WriteRecordsAtOnce(writer, kThreads, kRecords);
  }
  std::vector<fs::path> files;
  for (int k = TQueuedWriteFile::MaxRotateCount; k >= 1; --k) {
    const fs::path generation = dir.path() / ("x." + std::to_string(k) + ".log");
    if (fs::exists(generation)) files.push_back(generation);
  }
  if (fs::exists(dir.path() / "x.log")) files.push_back(dir.path() / "x.log");
  ASSERT_GT(files.size(), 10u);
  std::vector<int> next(kThreads, 0);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string content = ReadFile(file);
    ASSERT_EQ(content.compare(0, header.size(), header), 0);
    std::istringstream lines(content.substr(header.size()));
    std::string line;
    while (std::getline(lines, line)) {
      int t = -1;
      int seq = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "T%d S%d", &t, &seq), 2) << line;
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      ASSERT_EQ(seq, next[t]) << line;
      ASSERT_EQ(line + "\n", Record(t, seq));
      ++next[t];
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRecords) << "thread " << t;
}

}  // namespace
}  // namespace tarnex
