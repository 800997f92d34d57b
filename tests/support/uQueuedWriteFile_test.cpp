/*
 * Checks TQueuedWriteFile from outside, by the files it leaves and the errors it reports. A test
 * gives a writer a file name in a temporary folder, a size limit, a backup count and a small ring,
 * puts bytes in and looks at the result. Put only hands the bytes over and a thread of the writer
 * puts them on disk later, so a test must synchronise before it reads: by ending the scope that
 * holds the writer, by AwaitContent, by WaitForAllWritten or by polling FailText. The small rings
 * make wrapping and a full ring come about with few bytes.
 */
#include "support/uQueuedWriteFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/system_errors.h"
#include "common/test_util.h"
#include "support/queued_write_file_rig.h"
#include "support/uCommon.h"

namespace tarnex {
namespace {

namespace fs = std::filesystem;
using test::AwaitContent;
using test::BoxRecorder;
using test::Eventually;
using test::Pattern;
using test::Put;
using test::QuickSettings;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(QueuedWriteFile, NameIsMadeFullAndFoldersAreCreatedButNoFile) {
  TempDir dir;
  // fs::relative works against the current directory, so the writer gets a name it has to complete
  // itself; the folders a and b do not exist yet.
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
    // The inner scope ends the writer before the file is read, as its destructor returns only once
    // all 12 bytes are down.
    TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 64, QuickSettings());
    EXPECT_EQ(Put(writer, "first "), 6);
    EXPECT_EQ(Put(writer, "second"), 6);
  }
  EXPECT_EQ(ReadFile(dir.file("x.log")), "first second");
}

// The end of a process that leaves writers alive: their bytes are in their
// files once the wait returns.
TEST(QueuedWriteFile, WaitForAllWrittenPutsEveryLiveWritersBytesDown) {
  TempDir dir;
  TQueuedWriteFile first(dir.file("a.log"), 0, 1, 64, QuickSettings());
  TQueuedWriteFile second(dir.file("b.log"), 0, 1, 64, QuickSettings());
  // The rounds add up to 200 and 140 bytes, so both 64-byte rings must be emptied several times on
  // the way.
  for (int i = 0; i < 20; ++i) {
    Put(first, Pattern(10, i));
    Put(second, Pattern(7, i));
  }
  // Both writers are still alive at the comparisons below, so the bytes on disk cannot be the work
  // of a destructor.
  TQueuedWriteFile::WaitForAllWritten(10000);
  std::string firstBytes;
  std::string secondBytes;
  for (int i = 0; i < 20; ++i) {
    firstBytes += Pattern(10, i);
    secondBytes += Pattern(7, i);
  }
  EXPECT_EQ(ReadFile(dir.file("a.log")), firstBytes);
  EXPECT_EQ(ReadFile(dir.file("b.log")), secondBytes);
}

TEST(QueuedWriteFile, BytesAroundTheRingsEndKeepTheirOrder) {
  TempDir dir;
  const std::string first = Pattern(10, 1);
  const std::string second = Pattern(12, 2);
  {
    TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 16, QuickSettings());
    Put(writer, first);
    // Waiting here empties the ring with its next free place at byte 10. Without it the 12 new
    // bytes could meet a ring still holding 10 of its 16, and the test would mix wrapping with
    // waiting for room.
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
    // The call takes 5000 bytes through a ring of 64 and still returns the full count; the marks
    // before and after show that neighbouring writes stay outside.
    EXPECT_EQ(Put(writer, big), 5000);
    Put(writer, ">");
  }
  EXPECT_EQ(ReadFile(dir.file("x.log")), "<" + big + ">");
}

TEST(QueuedWriteFile, HeaderGoesIntoNewAndEmptyFilesOnly) {
  struct Case {
    const char* name;
    // Tells a missing file from an empty one, as the content before is an empty string for both.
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
      // Set before the first Put, because the thread may open the file as soon as there are bytes.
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
    // The first file must be complete before it is removed; otherwise "one" could still be in the
    // ring and land in the second file.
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
    // Exactly 10 bytes against a limit of 10: reaching the limit does not rotate.
    Put(writer, "0123456789");
  }
  EXPECT_EQ(ReadFile(file), "0123456789");
  EXPECT_FALSE(fs::exists(dir.file("x.1.log")));
  {
    // The second writer counts what is already in the file: 10 bytes plus "a" make 11, over the
    // limit, so the file moves away. It gets no header, since it was not empty.
    TQueuedWriteFile writer(file, 10, 3, 64, QuickSettings());
    writer.SetHeader("H|");
    Put(writer, "a");
    AwaitContent(dir.file("x.1.log"), "0123456789a");
    // Rotation leaves the name free. The next file appears only with the next bytes, "b", and
    // being new it begins with the header.
    EXPECT_FALSE(fs::exists(file));
    Put(writer, "b");
  }
  EXPECT_EQ(ReadFile(file), "H|b");
}

TEST(QueuedWriteFile, RotationNeverSplitsACallLargerThanTheRing) {
  TempDir dir;
  const std::string big = Pattern(5000, 6);
  {
    // One call of 5000 bytes exceeds both the ring and the limit of 10, yet must end up whole in a
    // single backup.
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
  // The writer is destroyed at the end of this function, so the rotation is finished when it
  // returns. The file must already hold a byte or more, for only then does the added "+" take it
  // over the limit of 1.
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
  // With a gap at 2, g3 goes, g1 moves to 2 and cur+ to 1, which leaves 3 empty; the next case
  // starts from that state and shows the gap gone after one more rotation. A count of 1500 acts as
  // 999: g999 goes, g998 takes its place and x.1000.log is left alone. A count of 0 replaces
  // x.bak.log and does not touch x.1.log.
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
    // Each entry of before must have a content, as it is dereferenced unchecked; only after uses
    // empty ones, for files that must be absent.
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
    // The 100 bytes are already over the limit of 10, but the file is moved after the write, so
    // "tail" still joins the old content and the backup has 104 bytes.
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
  // With 1 the first box brings the repair; with 3 two boxes pass without one, so the same Put has
  // to show the box again.
  for (const int boxesUntilRepair : {1, 3}) {
    SCOPED_TRACE(boxesUntilRepair);
    TempDir dir;
    const fs::path blocker = dir.path() / "logs";
    WriteFile(blocker, "not a folder");
    const std::string file = (blocker / "x.log").string();
    const std::string reason =
        "Cannot create file \"" + file + "\". " + SysErrorMessageAnsi(test::kErrorNotAFolder);
    BoxRecorder boxes;
    // The callback is made before the writer exists, so it reaches the writer through this
    // pointer, which is set before the first Put.
    TQueuedWriteFile* writer = nullptr;
    // Below the wanted count it returns at once and leaves the ring full. Then it makes the folder
    // and spins until FailText is empty, so the call behind the box goes on only after the thread
    // has recovered, and the box count stays exact.
    const auto repairAndAwaitRecovery = [&] {
      if (boxes.count < boxesUntilRepair) return;
      fs::remove(blocker);
      fs::create_directory(blocker);
      while (!writer->FailText().empty()) std::this_thread::yield();
    };
    // The first text takes 60 of the 64 ring bytes, so it fits and raises no box; the 40 bytes of
    // the second find only 4 free and must wait.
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
    // The header stands once, at the front, although earlier attempts to make the file failed.
    EXPECT_EQ(ReadFile(file), "H|" + first + second);
  }
}

TEST(QueuedWriteFile, FileThatCannotBeOpenedNamesTheFileAndReason) {
  TempDir dir;
  // A folder under the file's own name: the parent exists and opening is what fails, hence "Cannot
  // open" and not "Cannot create".
  fs::create_directory(dir.path() / "x.log");
  TQueuedWriteFile writer(dir.file("x.log"), 0, 1, 64, QuickSettings());
  // These bytes cannot reach a file, so the writer is later destroyed while the failure lasts; its
  // destructor has to return all the same.
  Put(writer, "lost");
  while (writer.FailText().empty()) std::this_thread::yield();
  EXPECT_EQ(writer.FailText(), "Cannot open file \"" + dir.file("x.log") + "\". " +
                                   SysErrorMessageAnsi(test::kErrorIsAFolder));
}

}  // namespace
}  // namespace tarnex
