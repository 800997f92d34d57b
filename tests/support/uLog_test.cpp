#include "support/uLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/log_lines.h"
#include "common/system_errors.h"
#include "common/test_util.h"
#include "common/time_stamp_match.h"
#include "platform/clock.h"
#include "platform/error_box_test_helper.h"
#include "platform/file_size_limit_test_helper.h"
#include "support/uCommon.h"

namespace tarnex {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kInitEnter =
    "\r\n++++++++++++ copy of init block enter { "
    "++++++++++++++++++++++++++++++++++++++++++\r\n\r\n";
const std::string kInitLeave =
    "\r\n------------ copy of init block leave } ----------------------------------------\r\n\r\n";
const std::string kDetailEnter =
    "\r\n++++++++++++ detail log block enter { ++++++++++++++++++++++++++++++++++++++++++\r\n\r\n";
const std::string kDetailLeave =
    "\r\n------------ detail log block leave } ----------------------------------------\r\n\r\n";
const std::string kOverflow =
    "\r\n...\r\ncopy of init block abort by size, try to increase RotateSize";

// A time stamp closed by "]" stands at `at`.
bool IsStampAt(const std::string& text, std::size_t at) {
  const std::size_t length = test::TimeStampLengthAt(text, at);
  return length > 0 && at + length < text.size() && text[at + length] == ']';
}

// The text with every time stamp "[dd.mm.yy hh:nn:ss.zzz]" replaced by "[T]".
std::string Unstamped(const std::string& text) {
  const std::string& separator = platform::TimeSeparator();
  const std::size_t stampSize = 19 + 2 * separator.size();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[' && IsStampAt(text, i + 1)) {
      out += "[T";
      i += stampSize;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Line(const char* tag, std::size_t blanks, const std::string& text) {
  return std::string("[T] [") + tag + "]" + std::string(blanks, ' ') + text + "\r\n";
}

// A log of a program "drv.exe" in a temporary folder.
struct LogPlace {
  TempDir dir;
  std::string program = dir.file("drv.exe");
  std::string file = dir.file("drv_7.log");
  std::string Content() const { return Unstamped(ReadFile(file)); }
  // Waits until the writer thread has written a line ending with the text.
  void AwaitLine(const std::string& text) const {
    while (!ReadFile(file).ends_with(text + "\r\n")) std::this_thread::yield();
  }
};

TEST(Log, FileNamesStandBesideTheProgramFile) {
  struct Case {
    std::string program;
    std::int32_t index;
    std::string expected;
  };
  const Case cases[] = {
      {"/opt/t/drv.exe", -1, "/opt/t/drv.log"},
      {"/opt/t/drv.exe", 0, "/opt/t/drv_0.log"},
      {"/opt/t/drv.exe", 1220, "/opt/t/drv_1220.log"},
      {"/opt/t.d/tarnexdrv", 1220, "/opt/t.d/tarnexdrv_1220.log"},
      {"/opt/t.d/tarnexdrv", -5, "/opt/t.d/tarnexdrv.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(c.index));
    EXPECT_EQ(TLog::LogFileName(c.program, c.index), c.expected);
  }
}

TEST(Log, CreatingTheLogCreatesItsFolderButNoFile) {
  TempDir dir;
  { TLog log(dir.file("sub/drv.exe"), -1, 3, 0, 0); }
  EXPECT_TRUE(fs::is_directory(dir.path() / "sub"));
  EXPECT_FALSE(fs::exists(dir.path() / "sub" / "drv.log"));
}

TEST(Log, LineHasStampTagIndentationTextAndCrLf) {
  LogPlace place;
  {
    TLog log(place.program, 7, 3, 0, 0);
    log.Write(llSER, "abc");
  }
  const std::string raw = ReadFile(place.file);
  const std::string& separator = platform::TimeSeparator();
  ASSERT_EQ(raw.size(), 3 + 1 + 19 + 2 * separator.size() + 3 + 3 + 1 + 8 + 3 + 2);
  EXPECT_EQ(raw.substr(0, 4), kBom + "[");
  EXPECT_TRUE(IsStampAt(raw, 4));
  EXPECT_EQ(Unstamped(raw), kBom + "[T] [SER]        abc\r\n");
}

TEST(Log, LevelsHaveTheirTagsAndIndentation) {
  struct Case {
    std::int32_t level;
    const char* tag;
    std::size_t blanks;  // between the tag's bracket and the text
  };
  const Case cases[] = {
      {-3, "UNK", 2},        {llWRN, "WRN", 2},  {llALW, "ALW", 2}, {llERR, "ERR", 2},
      {llEXP, "EXP", 4},     {llDEV, "DEV", 6},  {llSER, "SER", 8}, {llPHY, "PHY", 10},
      {llTLK, "TLK", 12},    {llOSF, "OSF", 14}, {7, "UNK", 16},    {INT_MIN, "UNK", 2},
      {INT_MAX, "UNK", 256},
  };
  LogPlace place;
  {
    TLog log(place.program, 7, INT_MAX, 0, 0);
    log.EndInitBlock();
    for (const Case& c : cases) log.Write(c.level, "t");
  }
  std::string expected = kBom + kInitEnter + kInitLeave;
  for (const Case& c : cases) expected += Line(c.tag, c.blanks, "t");
  EXPECT_EQ(place.Content(), expected);
}

TEST(Log, TextWithLineBreaksIsOneEntry) {
  LogPlace place;
  {
    TLog log(place.program, 7, 3, 0, 0);
    log.Write(llDEV, "first\r\nsecond");
  }
  EXPECT_EQ(place.Content(), kBom + Line("DEV", 6, "first\r\nsecond"));
}

TEST(Log, LimitIsFiveWhileTheStartUpBlockIsOpenThenTheLevel) {
  LogPlace place;
  {
    TLog log(place.program, 7, 1, 0, 0);
    log.Write(llTLK, "five early");
    log.Write(llOSF, "six early");
    log.Write(llALW, "always");
    place.AwaitLine("always");
    log.EndInitBlock();
    log.Write(llTLK, "five late");
    log.Write(llEXP, "one late");
  }
  EXPECT_EQ(place.Content(), kBom + Line("TLK", 12, "five early") + Line("ALW", 2, "always") +
                                 Line("EXP", 4, "one late"));
}

// A file created after the block has ended (here: the old one was removed
// between flushes) begins with it, level-6 lines of the block included.
TEST(Log, NewFileAfterTheStartUpBlockBeginsWithIt) {
  LogPlace place;
  {
    TLog log(place.program, 7, 6, 0, 0);
    log.Write(llOSF, "six in block");
    log.Write(llTLK, "five in block");
    place.AwaitLine("five in block");
    EXPECT_EQ(place.Content(), kBom + Line("TLK", 12, "five in block"));
    log.EndInitBlock();
    fs::remove(place.file);
    log.Write(llOSF, "six after");
  }
  EXPECT_EQ(place.Content(), kBom + kInitEnter + Line("OSF", 14, "six in block") +
                                 Line("TLK", 12, "five in block") + kInitLeave +
                                 Line("OSF", 14, "six after"));
}

TEST(Log, EndingTheBlockTwiceAddsASecondLeaveMarker) {
  LogPlace place;
  {
    TLog log(place.program, 7, 3, 0, 0);
    log.Write(llALW, "a");
    place.AwaitLine("a");
    log.EndInitBlock();
    log.EndInitBlock();
    fs::remove(place.file);
    log.Write(llALW, "b");
  }
  EXPECT_EQ(place.Content(), kBom + kInitEnter + Line("ALW", 2, "a") + kInitLeave + kInitLeave +
                                 Line("ALW", 2, "b"));
}

TEST(Log, ExistingNonEmptyFileIsAppendedWithoutMark) {
  LogPlace place;
  WriteFile(place.file, "earlier run\r\n");
  {
    TLog log(place.program, 7, 3, 0, 0);
    log.Write(llALW, "again");
  }
  EXPECT_EQ(place.Content(), "earlier run\r\n" + Line("ALW", 2, "again"));
}

// Both block limits are a fifth of the rotation size, which is at least
// 10,485,760 bytes: 2,097,152. Level-6 lines stay out of the file while the
// block is open, so the first file is made after the block has ended.
TEST(Log, StartUpBlockOverItsLimitEndsWithTheOverflowText) {
  struct Case {
    std::int32_t rotateSize;
    bool overflows;
  };
  const Case cases[] = {
      {0, true}, {-1, true}, {10485759, true}, {10485760, true}, {20971520, false}};
  const std::size_t kLimit = 2097152;
  const std::size_t lineOverhead = 45 + 2 * (platform::TimeSeparator().size() - 1);
  const std::string fill(kLimit - kInitEnter.size() - lineOverhead, 'f');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotateSize);
    LogPlace place;
    {
      TLog log(place.program, 7, 3, c.rotateSize, 1);
      log.Write(llOSF, fill);  // the block is now exactly at the limit
      log.Write(llOSF, "x");
      log.Write(llALW, "next");
      place.AwaitLine("next");
      if (!c.overflows) log.EndInitBlock();
      fs::remove(place.file);
      log.Write(llSER, "after");
    }
    const std::string block = kInitEnter + Line("OSF", 14, fill) + Line("OSF", 14, "x") +
                              (c.overflows ? kOverflow : Line("ALW", 2, "next")) + kInitLeave;
    EXPECT_EQ(place.Content(), kBom + block + Line("SER", 8, "after"));
  }
}

TEST(Log, ErrorAtLevelOneDumpsTheDetailBlock) {
  LogPlace place;
  {
    TLog log(place.program, 7, 0, 0, 0);
    log.EndInitBlock();
    log.Write(llSER, "before reset");
    log.ResetDetailBlock();
    log.Write(llEXP, "request");
    log.Write(llOSF, "deep");
    log.Write(llERR, "failed");
    log.Write(llSER, "fresh block");
    log.Write(llERR, "again");
  }
  EXPECT_EQ(place.Content(),
            kBom + kInitEnter + kInitLeave + Line("EXP", 4, "request") + Line("ERR", 2, "failed") +
                kDetailEnter + Line("EXP", 4, "request") + Line("OSF", 14, "deep") +
                Line("ERR", 2, "failed") + kDetailLeave + Line("ERR", 2, "again") + kDetailEnter +
                Line("SER", 8, "fresh block") + Line("ERR", 2, "again") + kDetailLeave);
}

TEST(Log, FullDetailBlockTakesNoMoreLines) {
  LogPlace place;
  const std::string big(1500000, 'b');
  {
    TLog log(place.program, 7, 1, 0, 0);
    log.EndInitBlock();
    log.Write(llSER, big);
    log.Write(llSER, big);  // crosses the limit
    log.Write(llSER, "left out");
    log.Write(llERR, "failed");
  }
  EXPECT_EQ(place.Content(), kBom + kInitEnter + kInitLeave + Line("ERR", 2, "failed") +
                                 kDetailEnter + Line("SER", 8, big) + Line("SER", 8, big) +
                                 kDetailLeave);
}

TEST(Log, NoDetailBlockAboveLevelOneAndNoneWrittenAtDestroy) {
  struct Case {
    std::int32_t level;
    bool errorLogged;
  };
  const Case cases[] = {{2, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    LogPlace place;
    {
      TLog log(place.program, 7, c.level, 0, 0);
      log.EndInitBlock();
      log.Write(llEXP, "one");
      log.Write(llDEV, "two");
      if (c.errorLogged) log.Write(llERR, "failed");
    }
    std::string expected = kBom + kInitEnter + kInitLeave + Line("EXP", 4, "one");
    if (c.level >= 2) expected += Line("DEV", 6, "two");
    if (c.errorLogged) expected += Line("ERR", 2, "failed");
    EXPECT_EQ(place.Content(), expected);
  }
}

TEST(Log, CountBelowOneKeepsOneNumberedGeneration) {
  LogPlace place;
  const std::string megabyte(1 << 20, 'm');
  {
    TLog log(place.program, 7, 3, 0, 0);
    for (int i = 0; i < 11; ++i) log.Write(llALW, megabyte);
  }
  EXPECT_TRUE(fs::exists(place.dir.file("drv_7.1.log")));
  EXPECT_FALSE(fs::exists(place.dir.file("drv_7.2.log")));
  EXPECT_FALSE(fs::exists(place.dir.file("drv_7.bak.log")));
}

// A log file that cannot be created, with its ring full: the box "Error"
// with the reason is shown (by a thread of its own), and the lines go on.
TEST(Log, FileThatCannotBeCreatedShowsTheErrorBox) {
  TempDir dir;
  WriteFile(dir.path() / "logs", "not a folder");
  const platform::ScopedErrorBoxCapture capture;
  std::vector<platform::CapturedErrorBox> boxes;
  {
    TLog log((dir.path() / "logs" / "drv.exe").string(), 7, llSER, 0, 1);
    for (int i = 0; i < 1500; ++i) log.Write(llSER, std::string(100, 'x'));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((boxes = capture.Boxes()).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, "Cannot create file \"" + (dir.path() / "logs" / "drv_7.log").string() +
                               "\". " + SysErrorMessageUtf8(test::kErrorNotAFolder));
}

// The log file on a full disk: no caller is held for longer than the
// writer's retry interval, a person is told on standard error, and once the
// file takes bytes again the log goes on with a line that says how many
// lines were lost and since when; no line is torn.
TEST(Log, FullDiskDropsLinesWarnsAndResumesWithTheCountOfLostLines) {
  if (!platform::FileSizeLimit::Supported()) GTEST_SKIP() << "no file size limit here";
  constexpr int kBefore = 3000;
  constexpr int kAfter = 5;
  LogPlace place;
  const auto text = [](const char* what, int seq) {
    char head[32];
    std::snprintf(head, sizeof head, "%s %04d ", what, seq);
    return head + std::string(60, 'x');
  };
  int afterCount = 0;
  testing::internal::CaptureStderr();
  {
    TLog log(place.program, 7, llSER, 0, 1);
    {
      const platform::FileSizeLimit full(4000);
      for (int seq = 0; seq < kBefore; ++seq) log.Write(llSER, text("line", seq));
    }
    // The writer thread retries by itself once its interval has passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fs::file_size(place.file) <= 4000 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(fs::file_size(place.file), 4000u);
    // Until the writer thread has moved the ring's lines on, a line may
    // still be dropped: the notice then counts it too.
    int after = 0;
    while (ReadFile(place.file).find(" log lines lost since ") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      log.Write(llSER, text("after", after++));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int seq = 0; seq < kAfter; ++seq) log.Write(llSER, text("after", after++));
    afterCount = after;
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(
      errors.starts_with("Error: Cannot write file \"" + place.file + "\". File too large\n"))
      << errors;

  const std::vector<std::string> lines = test::ReadLogLines(place.file);
  std::size_t at = 0;
  while (at < lines.size() && lines[at] == "SER " + text("line", static_cast<int>(at))) ++at;
  // The file was full after some 40 lines; the ring took some 1000 more.
  EXPECT_GT(at, 900u);
  ASSERT_LT(at, lines.size());
  const std::string& notice = lines[at];
  ASSERT_TRUE(notice.starts_with("WRN ")) << notice;
  const std::size_t count = std::stoul(notice.substr(4));
  const std::string lost = std::to_string(count) + " log lines lost since ";
  ASSERT_TRUE(notice.starts_with("WRN " + lost)) << notice;
  EXPECT_GT(test::TimeStampLengthAt(notice, 4 + lost.size()), 0u) << notice;
  EXPECT_TRUE(notice.ends_with(": the log file took no bytes")) << notice;
  // The lost lines: the rest of the first ones and the first few after.
  ASSERT_GE(count, kBefore - at);
  const std::size_t firstAfter = count - (kBefore - at);
  ASSERT_EQ(lines.size() + firstAfter, at + 1 + static_cast<std::size_t>(afterCount));
  for (std::size_t i = at + 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "SER " + text("after", static_cast<int>(firstAfter + i - at - 1)));
  }
}

}  // namespace
}  // namespace tarnex
