/*
 * Runs the queued file writer against real threads. One test lets many callers write through a
 * small ring while the file rotates, then reads the generations back as one stream. The other
 * points the writer at a path that cannot be created and stands in for the error box with a
 * callback that blocks until the test closes it, so the order of showing, dropping and closing is
 * under the test's control.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system_errors.h"
#include "common/test_util.h"
#include "support/queued_write_file_rig.h"
#include "support/uCommon.h"
#include "support/uQueuedWriteFile.h"

namespace tarnex {
namespace {

namespace fs = std::filesystem;
using test::Eventually;
using test::Pattern;
using test::Put;
using test::QuickSettings;
using test::ReadFile;
using test::Record;
using test::TempDir;
using test::WriteFile;

// Every record once, whole, and each thread's in order, reading the
// generations from the oldest to the file itself.
TEST(QueuedWriteFileConcurrency, ConcurrentWritersKeepRecordsWholeAndInOrder) {
  constexpr int kThreads = 8;
  constexpr int kRecords = 3000;
  TempDir dir;
  const std::string header = "HEADER\n";
  {
    // The largest generation count keeps early records on disk: were a generation pushed out, the
    // check below would not find sequence 0 first.
    TQueuedWriteFile writer(dir.file("x.log"), 32768, TQueuedWriteFile::MaxRotateCount, 4096);
    writer.SetHeader(header);
    test::WriteRecordsAtOnce(writer, kThreads, kRecords);
  }
  std::vector<fs::path> files;
  // The highest number is the oldest generation, so counting down and adding x.log last gives the
  // order of writing.
  for (int k = TQueuedWriteFile::MaxRotateCount; k >= 1; --k) {
    const fs::path generation = dir.path() / ("x." + std::to_string(k) + ".log");
    if (fs::exists(generation)) files.push_back(generation);
  }
  if (fs::exists(dir.path() / "x.log")) files.push_back(dir.path() / "x.log");
  ASSERT_GT(files.size(), 10u);
  // The next sequence number due from each thread, carried from file to file because a thread's
  // records continue across a rotation.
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
      // A lost record shows as a higher number, a repeated one as a lower.
      ASSERT_EQ(seq, next[t]) << line;
      // The scan accepts a line with a damaged tail, so the whole record is rebuilt and compared.
      ASSERT_EQ(line + "\n", Record(t, seq));
      ++next[t];
    }
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[t], kRecords) << "thread " << t;
}

// In drop mode the box of a file that cannot be created holds no caller: a
// thread of its own shows it, no second one while it is open, and the next
// one after it was closed once the writer has failed again.
TEST(QueuedWriteFileConcurrency, DroppingWriterShowsTheBoxFromAThreadOfItsOwn) {
  TempDir dir;
  const fs::path blocker = dir.path() / "logs";
  WriteFile(blocker, "not a folder");
  const std::string file = (blocker / "x.log").string();
  // Shared by the box's thread and the test, under the lock; toClose is how many boxes may have
  // closed so far.
  struct Boxes {
    std::mutex lock;
    std::condition_variable changed;
    int shown = 0;
    int closed = 0;
    int toClose = 0;
    std::vector<std::string> texts;
    std::thread::id thread;
  } boxes;
  TQueuedWriteFileSettings settings = QuickSettings();
  settings.RetryIntervalMs = 20;
  settings.DropOnFailure = true;
  settings.ShowErrorBox = [&boxes](const std::string& title, const std::string& text) {
    std::unique_lock<std::mutex> lock(boxes.lock);
    boxes.texts.push_back(title + ": " + text);
    boxes.thread = std::this_thread::get_id();
    ++boxes.shown;
    // Box n stays open until toClose reaches n; waiting releases the lock, so the test can still
    // read the counters.
    boxes.changed.wait(lock, [&] { return boxes.toClose >= boxes.shown; });
    ++boxes.closed;
    boxes.changed.notify_all();
  };
  const auto shown = [&boxes] {
    std::lock_guard<std::mutex> lock(boxes.lock);
    return boxes.shown;
  };
  const auto closeAndAwait = [&boxes] {
    std::unique_lock<std::mutex> lock(boxes.lock);
    ++boxes.toClose;
    boxes.changed.notify_all();
    boxes.changed.wait(lock, [&] { return boxes.closed == boxes.toClose; });
  };
  {
    TQueuedWriteFile writer(file, 0, 1, 64, settings);
    Put(writer, Pattern(60));
    ASSERT_TRUE(Eventually([&] { return !writer.FailText().empty(); }));
    // Each call below finds the ring full and returns while the box is open.
    ASSERT_TRUE(Eventually([&] {
      // The 60 bytes cannot leave a ring that holds 63, so 10 more never fit.
      Put(writer, Pattern(10));
      return shown() == 1;
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // five retries
    // A call held by the open box would hang here, as only the test closes it.
    for (int i = 0; i < 20; ++i) Put(writer, Pattern(10));
    EXPECT_EQ(shown(), 1);
    closeAndAwait();
    EXPECT_TRUE(Eventually([&] {
      Put(writer, Pattern(10));
      return shown() == 2;
    }));
    // The box's callback uses locals of this test, so it must finish before they go.
    closeAndAwait();
  }
  const std::string expected =
      "Error: Cannot create file \"" + file + "\". " + SysErrorMessageUtf8(test::kErrorNotAFolder);
  EXPECT_EQ(boxes.texts, std::vector<std::string>(2, expected));
  EXPECT_NE(boxes.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace tarnex
