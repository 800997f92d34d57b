#include "support/uQueuedWriteFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/test_util.h"
#include "platform/file_size_limit_test_helper.h"
#include "platform/stalled_file_test_helper.h"

namespace tarnex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Records the boxes instead of holding the caller.
struct BoxRecorder {
  std::atomic<int> count{0};
  std::string title;
  std::string text;
};

TQueuedWriteFileSettings QuickSettings(BoxRecorder* boxes = nullptr,
                                       std::function<void()> onBox = {}) {
  TQueuedWriteFileSettings settings;
  settings.RetryIntervalMs = 5;
  settings.ShowErrorBox = [boxes, onBox](const std::string& title, const std::string& text) {
    if (boxes != nullptr) {
      if (boxes->count == 0) {
        boxes->title = title;
        boxes->text = text;
      }
      ++boxes->count;
    }
    if (onBox) onBox();
    std::this_thread::yield();
  };
  return settings;
}

std::int32_t Put(TQueuedWriteFile& writer, const std::string& bytes) {
  return writer.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// Waits until the writer thread has put the file's expected bytes on disk.
void AwaitContent(const fs::path& file, const std::string& expected) {
  while (ReadFile(file) != expected) std::this_thread::yield();
}

// Polls until `done` holds; false after ten seconds.
template <typename Condition>
bool Eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string Pattern(std::size_t size, std::size_t seed = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return bytes;
}

TEST(QueuedWriteFile, NameIsMadeFullAndFoldersAreCreatedButNoFile) {
  TempDir dir;
  const fs::path relative = fs::relative(dir.path() / "a" / "b" / "x.log");
  TQueuedWriteFile writer(relative.string(), 0, 1, 16, QuickSettings());
  EXPECT_EQ(writer.FileName(), (dir.path() / "a" / "b" / "x.log").string());
  EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b"));
  EXPECT_FALSE(fs::exists(writer.FileName()));
}

TEST(QueuedWriteFile, DestroyWithoutBytesCreatesNoFile) {
  TempDir dir;
  { TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 16, QuickSettings()); }
  EXPECT_FALSE(fs::exists(dir.file("x.log")));
}

TEST(QueuedWriteFile, WriteReturnsCountAndDestroyWritesEverything) {
  TempDir dir;
  {
    TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 64, QuickSettings());
    EXPECT_EQ(Put(writer, "first "), 6);
    EXPECT_EQ(Put(writer, "second"), 6);
  }
  EXPECT_EQ(ReadFile(dir.file("x.log")), "first second");
}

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

TEST(QueuedWriteFile, BytesAroundTheRingsEndKeepTheirOrder) {
  TempDir dir;
  const std::string first = Pattern(10, 1);
  const std::string second = Pattern(12, 2);
  {
    TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 16, QuickSettings());
    Put(writer, first);
    AwaitContent(dir.file("x.log"), first);
    Put(writer, second);  // 6 bytes up to the end, 6 from the start
  }
  EXPECT_EQ(ReadFile(dir.file("x.log")), first + second);
}

TEST(QueuedWriteFile, WriteLargerThanTheRingArrivesWholeAndContiguous) {
  TempDir dir;
  const std::string big = Pattern(5000, 3);
  {
    TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 64, QuickSettings());
    Put(writer, "<");
    EXPECT_EQ(Put(writer, big), 5000);
    Put(writer, ">");
  }
  EXPECT_EQ(ReadFile(dir.file("x.log")), "<" + big + ">");
}

TEST(QueuedWriteFile, HeaderGoesIntoNewAndEmptyFilesOnly) {
  struct Case {
    const char* name;
    bool exists;
    std::string before;
    std::string expected;
  };
  const Case cases[] = {
      {"new file", false, "", "HEAD|data"},
      {"empty file", true, "", "HEAD|data"},
      {"non-empty file", true, "old|", "old|data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.exists) WriteFile(dir.file("x.log"), c.before);
    {
      TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 64, QuickSettings());
      writer.SetHeader("HEAD|");
      Put(writer, "data");
    }
    EXPECT_EQ(ReadFile(dir.file("x.log")), c.expected);
  }
}

TEST(QueuedWriteFile, FileMadeAnewTakesTheHeaderInForceWhenOpened) {
  TempDir dir;
  {
    TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 64, QuickSettings());
    writer.SetHeader("H1|");
    Put(writer, "one");
    AwaitContent(dir.file("x.log"), "H1|one");
    fs::remove(dir.file("x.log"));
    writer.SetHeader("H2|");
    Put(writer, "two");
  }
  EXPECT_EQ(ReadFile(dir.file("x.log")), "H2|two");
}

TEST(QueuedWriteFile, RotatesOnlyWhenTheSizeIsExceeded) {
  TempDir dir;
  const std::string file = dir.file("x.log");
  {
    TQueuedWriteFile writer(file, 10, 3, 64, QuickSettings());
    Put(writer, "0123456789");
  }
  EXPECT_EQ(ReadFile(file), "0123456789");
  EXPECT_FALSE(fs::exists(dir.file("x.1.log")));
  {
    TQueuedWriteFile writer(file, 10, 3, 64, QuickSettings());
    writer.SetHeader("H|");
    Put(writer, "a");
    AwaitContent(dir.file("x.1.log"), "0123456789a");
    EXPECT_FALSE(fs::exists(file));
    Put(writer, "b");
  }
  EXPECT_EQ(ReadFile(file), "H|b");
}

TEST(QueuedWriteFile, RotationNeverSplitsACallLargerThanTheRing) {
  TempDir dir;
  const std::string big = Pattern(5000, 6);
  {
    TQueuedWriteFile writer(dir.file("x.log"), 10, 5, 64, QuickSettings());
    Put(writer, big);
  }
  EXPECT_EQ(ReadFile(dir.file("x.1.log")), big);
  EXPECT_FALSE(fs::exists(dir.file("x.2.log")));
}

// Generations by their suffix: "" is the file itself, "2" is x.2.log,
// "bak" is x.bak.log. An absent content means no such file.
using Generations = std::vector<std::pair<std::string, std::optional<std::string>>>;

fs::path GenerationFile(const TempDir& dir, const std::string& suffix) {
  return dir.path() / (suffix.empty() ? "x.log" : "x." + suffix + ".log");
}

// Rotates once: the file grows over 1 byte with one pass.
void RotateOnce(const TempDir& dir, std::int32_t count) {
  TQueuedWriteFile writer(dir.file("x.log"), 1, count, 64, QuickSettings());
  Put(writer, "+");
}

// The oldest is deleted, the others move one older, the file becomes the
// newest; a gap in the chain moves one older; at most 999 are kept; a
// count of 0 keeps one backup.
TEST(QueuedWriteFile, RotationMovesTheGenerations) {
  struct Case {
    const char* name;
    Generations before;
    std::int32_t count;
    Generations after;
  };
  const Case cases[] = {
      {"chain of 3",
       {{"", "cur"}, {"1", "g1"}, {"2", "g2"}, {"3", "g3"}},
       3,
       {{"", {}}, {"1", "cur+"}, {"2", "g1"}, {"3", "g2"}, {"4", {}}}},
      {"gap in the chain",
       {{"", "cur"}, {"1", "g1"}, {"3", "g3"}},
       3,
       {{"", {}}, {"1", "cur+"}, {"2", "g1"}, {"3", {}}}},
      {"gap one further on",
       {{"", "next"}, {"1", "cur+"}, {"2", "g1"}},
       3,
       {{"1", "next+"}, {"2", "cur+"}, {"3", "g1"}}},
      {"count above 999",
       {{"", "cur"}, {"998", "g998"}, {"999", "g999"}, {"1000", "g1000"}},
       1500,
       {{"1", "cur+"}, {"998", {}}, {"999", "g998"}, {"1000", "g1000"}}},
      {"count of 0",
       {{"", "cur"}, {"1", "g1"}, {"bak", "old"}},
       0,
       {{"", {}}, {"bak", "cur+"}, {"1", "g1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& [suffix, content] : c.before) WriteFile(GenerationFile(dir, suffix), *content);
    RotateOnce(dir, c.count);
    for (const auto& [suffix, content] : c.after) {
      SCOPED_TRACE(suffix);
      const fs::path file = GenerationFile(dir, suffix);
      EXPECT_EQ(fs::exists(file), content.has_value());
      if (content) {
        EXPECT_EQ(ReadFile(file), *content);
      }
    }
  }
}

TEST(QueuedWriteFile, FileOverTheSizeTakesOnePassThenRotates) {
  TempDir dir;
  WriteFile(dir.file("x.log"), Pattern(100));
  {
    TQueuedWriteFile writer(dir.file("x.log"), 10, 2, 64, QuickSettings());
    Put(writer, "tail");
  }
  EXPECT_EQ(ReadFile(dir.file("x.1.log")), Pattern(100) + "tail");
  EXPECT_FALSE(fs::exists(dir.file("x.log")));
}

// The folder cannot be made (a file stands in its way): bytes wait in the
// ring, and the caller that finds it full is shown the box, again after each
// one while the ring stays full. Nothing wakes the writer thread while the
// box is shown: it retries by itself once the folder exists.
TEST(QueuedWriteFile, FailedFlushHoldsBytesUntilTheFileCanBeWritten) {
  for (const int boxesUntilRepair : {1, 3}) {
    SCOPED_TRACE(boxesUntilRepair);
    TempDir dir;
    const fs::path blocker = dir.path() / "logs";
    WriteFile(blocker, "not a folder");
    const std::string file = (blocker / "x.log").string();
    const std::string reason = "Cannot create file \"" + file + "\". Not a directory";
    BoxRecorder boxes;
    TQueuedWriteFile* writer = nullptr;
    const auto repairAndAwaitRecovery = [&] {
      if (boxes.count < boxesUntilRepair) return;
      fs::remove(blocker);
      fs::create_directory(blocker);
      while (!writer->FailText().empty()) std::this_thread::yield();
    };
    const std::string first = Pattern(60, 4);
    const std::string second = Pattern(40, 5);
    {
      TQueuedWriteFile w(file, 0, 1, 64, QuickSettings(&boxes, repairAndAwaitRecovery));
      writer = &w;
      w.SetHeader("H|");
      Put(w, first);
      while (w.FailText().empty()) std::this_thread::yield();
      EXPECT_EQ(w.FailText(), reason);
      EXPECT_EQ(boxes.count, 0);
      Put(w, second);
      EXPECT_EQ(boxes.count, boxesUntilRepair);
    }
    EXPECT_EQ(boxes.title, "Error");
    EXPECT_EQ(boxes.text, reason);
    EXPECT_EQ(ReadFile(file), "H|" + first + second);
  }
}

TEST(QueuedWriteFile, FileThatCannotBeOpenedNamesTheFileAndReason) {
  TempDir dir;
  fs::create_directory(dir.path() / "x.log");
  TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 64, QuickSettings());
  Put(writer, "lost");
  while (writer.FailText().empty()) std::this_thread::yield();
  EXPECT_EQ(writer.FailText(), "Cannot open file \"" + dir.file("x.log") + "\". Is a directory");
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

}  // namespace
}  // namespace tarnex
