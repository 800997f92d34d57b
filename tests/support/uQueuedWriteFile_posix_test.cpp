// Files that stop taking bytes: on POSIX a FIFO whose buffer is kept full,
// and a file size limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/test_util.h"
#include "platform/file_size_limit_test_helper.h"
#include "platform/stalled_file_test_helper.h"
#include "support/queued_write_file_rig.h"

namespace tarnex {
namespace {

using test::Eventually;
using test::Pattern;
using test::Put;
using test::QuickSettings;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// With the file stalled, nothing leaves the ring: N - 1 bytes fit, the next
// byte waits until the writer thread has written.
TEST(QueuedWriteFile, RingHoldsOneByteLessThanItsSize) {
  TempDir dir;
  platform::StalledFile stalled(dir.file("x.log"));
  std::atomic<bool> lastWritten{false};
  std::string released;
  {
    TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 16, QuickSettings());
    EXPECT_EQ(Put(writer, Pattern(15)), 15);
    std::thread late([&] {
      Put(writer, "!");
      lastWritten = true;
    });
    EXPECT_FALSE(lastWritten);
    released = stalled.Release(16);
    late.join();
  }
  EXPECT_EQ(released, Pattern(15) + "!");
}

// A full file over the rotation size is rotated even when the write that
// found it full wrote short, in the first piece (bytes around the ring's
// end) as in the second: moving it away is what lets the rest be written.
TEST(QueuedWriteFile, FullFileOverTheSizeIsRotatedAfterAShortWrite) {
  struct Case {
    const char* name;
    std::string before;  // in the file at first, then in the ring's first 10 bytes
    std::string first;   // written in full; the file stays within the size
    std::string second;  // written short
    std::string rotated;
    std::string current;
  };
  const Case cases[] = {
      {"second piece", Pattern(88, 7), "0123456789", "abcde", Pattern(88, 7) + "0123456789ab",
       "H|cde"},
      {"first piece", Pattern(88, 7), "0123456789", "ABCDEFGHIJKL", Pattern(88, 7) + "0123456789AB",
       "H|CDEFGHIJKL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.file("x.log");
    WriteFile(file, c.before);
    {
      const platform::FileSizeLimit full(100);
      // A ring of 16 puts the second case's 12 bytes around its end.
      const std::int32_t ring = std::string(c.name) == "first piece" ? 16 : 64;
      TQueuedWriteFile writer(file, 99, 2, ring, QuickSettings());
      writer.SetHeader("H|");
      Put(writer, c.first);
      ASSERT_TRUE(Eventually([&] { return ReadFile(file) == c.before + c.first; }));
      Put(writer, c.second);
      EXPECT_TRUE(Eventually([&] { return ReadFile(file) == c.current; }));
    }
    EXPECT_EQ(ReadFile(dir.file("x.1.log")), c.rotated);
    EXPECT_EQ(ReadFile(file), c.current);
  }
}

// Ten-byte records "R0000....\n" and the notices "<lost N>" between them.
struct Stream {
  std::vector<int> records;
  std::vector<std::int64_t> lost;  // each notice's count
  std::string notices;             // "R" for a run of records, "L" for a notice
  bool whole = true;
};

std::string Record(int seq) {
  char text[16];
  std::snprintf(text, sizeof text, "R%04d....\n", seq);
  return text;
}

Stream Parse(const std::string& content) {
  Stream stream;
  std::size_t at = 0;
  while (at < content.size()) {
    if (content.compare(at, 6, "<lost ") == 0) {
      const std::size_t end = content.find('>', at);
      stream.lost.push_back(std::stoll(content.substr(at + 6, end - at - 6)));
      stream.notices += 'L';
      at = end + 1;
      continue;
    }
    int seq = -1;
    if (std::sscanf(content.c_str() + at, "R%4d", &seq) != 1 ||
        content.compare(at, 10, Record(seq)) != 0) {
      stream.whole = false;
      return stream;
    }
    if (stream.notices.empty() || stream.notices.back() != 'R') stream.notices += 'R';
    stream.records.push_back(seq);
    at += 10;
  }
  return stream;
}

// The file stops taking bytes in the middle of a record: once the ring is
// full, a caller waits a bounded time and its call is dropped, later ones at
// once; a person is warned. When the file takes bytes again, the ring's
// bytes follow the cut record, and a notice of how many calls were lost
// stands ahead of the next call.
TEST(QueuedWriteFile, FullFileDropsCallsAndTellsHowManyWereLost) {
  constexpr int kBefore = 200;
  constexpr int kAfter = 10;
  TempDir dir;
  const std::string file = dir.file("x.log");
  std::mutex warnLock;
  std::vector<std::string> warnings;
  TQueuedWriteFileSettings settings = QuickSettings();
  settings.DropOnFailure = true;
  settings.WarnIntervalMs = 600000;
  settings.Warn = [&](const std::string& text) {
    std::lock_guard<std::mutex> lock(warnLock);
    warnings.push_back(text);
  };
  settings.DropNotice = [](std::int64_t dropped, const platform::LocalTime&, bool cut) {
    return "<lost " + std::to_string(dropped) + (cut ? " cut" : "") + ">";
  };
  {
    TQueuedWriteFile writer(file, 0, 1, 64, settings);
    {
      const platform::FileSizeLimit full(1005);
      for (int seq = 0; seq < kBefore; ++seq) Put(writer, Record(seq));
      EXPECT_EQ(writer.RefusalText(), "Cannot write file \"" + file + "\". File too large");
      EXPECT_EQ(writer.FailText(), "");
    }
    // The writer thread retries by itself and empties the ring.
    EXPECT_TRUE(Eventually([&] { return writer.RefusalText().empty(); }));
    for (int seq = kBefore; seq < kBefore + kAfter; ++seq) Put(writer, Record(seq));
  }
  {
    std::lock_guard<std::mutex> lock(warnLock);
    EXPECT_EQ(warnings,
              std::vector<std::string>{"Cannot write file \"" + file + "\". File too large"});
  }
  const Stream stream = Parse(ReadFile(file));
  ASSERT_TRUE(stream.whole) << ReadFile(file);
  EXPECT_EQ(stream.notices, "RLR");
  ASSERT_EQ(stream.lost.size(), 1u);
  EXPECT_EQ(static_cast<std::int64_t>(stream.records.size()) + stream.lost[0], kBefore + kAfter);
  for (std::size_t i = 1; i < stream.records.size(); ++i) {
    EXPECT_LT(stream.records[i - 1], stream.records[i]);
  }
  // Records 0 to 100 made the file full; the ring took a few more.
  EXPECT_GE(stream.records.size(), 101u + kAfter);
  EXPECT_EQ(stream.records.back(), kBefore + kAfter - 1);
}

// The calls of one caller on a file that takes a few bytes and refuses again
// wait no longer in all than one retry interval: the first held call may
// get in when the writer's retry frees some room, but the next one that
// finds no room does not start a wait of its own, it ends with the first's.
TEST(QueuedWriteFile, CallsHeldOnAFullFileShareOneDeadline) {
  constexpr int kRetryMs = 1500;
  TempDir dir;
  const std::string file = dir.file("x.log");
  TQueuedWriteFileSettings settings = QuickSettings();
  settings.RetryIntervalMs = kRetryMs;
  settings.DropOnFailure = true;
  settings.Warn = [](const std::string&) {};
  settings.DropNotice = [](std::int64_t dropped, const platform::LocalTime&, bool) {
    return "<lost " + std::to_string(dropped) + ">";
  };
  std::chrono::steady_clock::duration held{};
  {
    TQueuedWriteFile writer(file, 0, 1, 32, settings);
    {
      const platform::FileSizeLimit full(100);
      for (int seq = 0; seq < 10; ++seq) Put(writer, Record(seq));
      ASSERT_TRUE(Eventually([&] { return ReadFile(file).size() == 100; }));
      for (int seq = 10; seq < 13; ++seq) Put(writer, Record(seq));
      ASSERT_TRUE(Eventually([&] { return !writer.RefusalText().empty(); }));
      // The writer's retry, one interval after the refusal, finds room for
      // two records; the calls below start a quarter interval later.
      std::filesystem::resize_file(file, 80);
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs / 4));
      const auto start = std::chrono::steady_clock::now();
      for (int seq = 13; seq < 18; ++seq) Put(writer, Record(seq));
      held = std::chrono::steady_clock::now() - start;
    }
    ASSERT_TRUE(Eventually([&] { return writer.RefusalText().empty(); }));
    Put(writer, Record(18));
  }
  // One interval, and a generous margin short of the one and three quarters
  // that a wait of the third call's own would take.
  EXPECT_LT(held, std::chrono::milliseconds(kRetryMs * 135 / 100));
  std::string expected;
  for (const int seq : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14}) expected += Record(seq);
  EXPECT_EQ(ReadFile(file), expected + "<lost 3>" + Record(18));
}

// A write that hangs records no refusal: a call that finds the ring full is
// still dropped after one retry interval, not held for as long as it hangs.
TEST(QueuedWriteFile, CallHeldWithoutARefusalIsDroppedAfterOneInterval) {
  TempDir dir;
  platform::StalledFile stalled(dir.file("x.log"));
  TQueuedWriteFileSettings settings = QuickSettings();
  settings.RetryIntervalMs = 200;
  settings.DropOnFailure = true;
  TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 16, settings);
  Put(writer, Pattern(15));
  std::atomic<bool> returned{false};
  std::thread late([&] {
    Put(writer, "!");
    returned = true;
  });
  EXPECT_TRUE(Eventually([&] { return returned.load(); }));
  EXPECT_EQ(writer.RefusalText(), "");
  EXPECT_EQ(stalled.Release(15), Pattern(15));
  late.join();
}

}  // namespace
}  // namespace tarnex
