/*
 * Checks the stack reports that DumpStack appends to a .stk file beside the program file. Small
 * functions raise or trap exceptions at known places, and helpers split the report into lines,
 * mask its time and check which function an address line falls in. An entry is a header, an
 * address line where a raising address is known, and a walk between Start and END. The fixture
 * points the reports at a temporary folder through a path the whole process shares, and restores
 * it afterwards. Later tests cover hand-made frames, full or unusable report files, and entries
 * from many threads and processes.
 */
#include "support/uStack32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/ansi_folder.h"
#include "common/child_process.h"
#include "common/system_errors.h"
#include "common/test_util.h"
#include "common/time_stamp_match.h"
#include "platform/file.h"
#include "platform/module_info.h"
#include "platform/program.h"
#include "support/uCommon.h"
#include "support/uExceptions.h"

namespace tarnex {
namespace {

namespace fs = std::filesystem;

// Both markers are compared without their CR LF, which SplitLines has taken off.
constexpr const char kStart[] = "-------------------Start STACK------------------";
constexpr const char kEnd[] = "-------------------END STACK------------------";

// The functions whose code addresses the reports must name. Not inlined, so
// that each has a frame of its own; cold as a whole, so that their throw and
// catch paths are not split off into separate code; the flag keeps the
// compiler from treating them as never returning.
volatile bool gRaise = true;
// Written after the calls and throws below. In CallRaiseOverflow this leaves work to do after the
// call, so the call cannot become a jump that would drop the function's frame from the walk.
volatile int gSink = 0;

[[gnu::noinline, gnu::cold]] void RaiseOverflow() {
  if (gRaise) throw EIntOverflow();
  gSink = gSink + 1;
}

// A level above the raise, so that a report has a known caller to name in the first line of its
// walk.
[[gnu::noinline, gnu::cold]] void CallRaiseOverflow() {
  RaiseOverflow();
  gSink = gSink + 1;
}

[[gnu::noinline, gnu::cold]] void RaiseConvertError() {
  if (gRaise) throw EConvertError("not a number");
  gSink = gSink + 1;
}

[[gnu::noinline, gnu::cold]] void RaiseRangeError() {
  if (gRaise) throw ERangeError("Range check error");
  gSink = gSink + 1;
}

[[gnu::noinline, gnu::cold]] void RaiseFileError() {
  if (gRaise) throw EFileError("Cannot open file");
  gSink = gSink + 1;
}

[[gnu::noinline, gnu::cold]] void TrapStdException() {
  try {
    if (gRaise) throw std::runtime_error("boom");
  } catch (const std::exception& e) {
    // The report is made inside the handler, so the first frame of the walk is expected to be this
    // function itself.
    DumpStack(e, "TerminalXMLCall");
  }
  gSink = gSink + 1;
}

[[gnu::noinline, gnu::cold]] void TrapWithoutObject() {
  try {
    // An int is no std::exception, so there is no class name or message to show and the report
    // gets the context alone.
    if (gRaise) throw 42;
  } catch (...) {
    DumpStack("TerminalXMLAbort");
  }
  gSink = gSink + 1;
}

std::uintptr_t CodeOf(void (*function)()) { return reinterpret_cast<std::uintptr_t>(function); }

// A code address line: the offset and the module path.
struct CodeLine {
  std::uintptr_t offset = 0;
  std::string path;
};

// Takes at least 8 and at most 2 * sizeof(std::uintptr_t) upper-case hex digits, a dot and a path;
// `out` stays as it was when the line does not fit. "00001234." gives offset 0x1234 and an empty
// path. The first dot ends the offset, so dots in the path do no harm.
bool ParseCodeLine(const std::string& line, CodeLine& out) {
  const std::size_t dot = line.find('.');
  if (dot == std::string::npos || dot < 8 || dot > 2 * sizeof(std::uintptr_t)) return false;
  for (std::size_t i = 0; i < dot; ++i) {
    // The cast is needed because isdigit is undefined for negative char values, which bytes
    // outside ASCII may be.
    if (!std::isdigit(static_cast<unsigned char>(line[i])) && (line[i] < 'A' || line[i] > 'F')) {
      return false;
    }
  }
  // The checks above leave only hex digits, and no more than the type can hold, so stoull cannot
  // throw here.
  out.offset = static_cast<std::uintptr_t>(std::stoull(line.substr(0, dot), nullptr, 16));
  out.path = line.substr(dot + 1);
  return true;
}

// The line names an address within the first bytes of the function (a
// return address may stand just past a call that ends it, hence offset - 1).
void ExpectInFunction(const std::string& line, void (*function)()) {
  SCOPED_TRACE(line);
  platform::ModuleRegion region;
  // A failed ASSERT leaves only this helper; the test that called it goes on with its next check.
  ASSERT_TRUE(platform::FindModuleRegion(CodeOf(function), region));
  CodeLine code;
  ASSERT_TRUE(ParseCodeLine(line, code));
  EXPECT_EQ(code.path, platform::ProgramFilePath());
  const std::uintptr_t start = CodeOf(function) - region.base;
  // Offsets from start + 1 to start + 512 pass. An offset equal to start fails, since as a return
  // address it would belong to a call that ends the code before this function.
  EXPECT_GE(code.offset - 1, start);
  EXPECT_LT(code.offset - 1, start + 512);
}

// The code address line the report must write for a function's address.
std::string CodeLineOf(void (*function)()) {
  platform::ModuleRegion region;
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
  EXPECT_TRUE(platform::FindModuleRegion(CodeOf(function), region));
  char offset[32];
  // The precision pads to 8 digits and cuts nothing: 0x1234 becomes 00001234, and a longer offset
  // keeps all its digits.
  std::snprintf(offset, sizeof offset, "%.8" PRIXPTR, CodeOf(function) - region.base);
  return std::string(offset) + "." + region.path;
}

// Cuts at each CR LF and drops it. Text left after the last one is kept with a mark, so a, CR LF,
// b gives "a" and "b<no CR LF>", and a report without its final line end fails the comparison. A
// text that ends in CR LF gives no empty last line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The text with "[<time stamp>]" at `from` replaced by "[<time>]"; unchanged
// when no well-formed time stamp stands there.
std::string MaskTime(const std::string& text, std::size_t from = 0) {
  const std::size_t length = test::TimeStampLengthAt(text, from + 1);
  // The length is tested first: only a stamp that was found ensures that both compares start
  // within the text, as a start past its end would throw.
  if (length == 0 || text.compare(from, 1, "[") != 0 ||
      text.compare(from + 1 + length, 1, "]") != 0) {
    return text;
  }
  // The 2 stands for the brackets on either side of the stamp.
  return text.substr(0, from) + "[<time>]" + text.substr(from + length + 2);
}

std::string ReadTail(const std::string& path, std::int64_t from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(from);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reports of a program "prog.exe" in a temporary folder.
class StackReport : public ::testing::Test {
 protected:
  // The report names follow from the program path, prog.exe giving prog.stk and prog.tx1. TearDown
  // must restore the path, or later tests would report into a folder that is gone.
  void SetUp() override { SetStkProgramPath(program_); }
  void TearDown() override { SetStkProgramPath(platform::ProgramFilePath()); }

  std::vector<std::string> ReportLines() const { return SplitLines(test::ReadFile(stk_)); }

  // Declared first because members are initialised in this order and the three names below are
  // made from it.
  test::TempDir dir_;
  const std::string program_ = dir_.file("prog.exe");
  const std::string stk_ = dir_.file("prog.stk");
  const std::string tx1_ = dir_.file("prog.tx1");
};

// Every line between Start and END names a code address.
void ExpectWalk(const std::vector<std::string>& lines, std::size_t start) {
  // Start, END and at least one line in between, so a walk without any address fails; it also
  // keeps the indexes below in range.
  ASSERT_GT(lines.size(), start + 2);
  EXPECT_EQ(lines[start], kStart);
  EXPECT_EQ(lines.back(), kEnd);
  for (std::size_t i = start + 1; i + 1 < lines.size(); ++i) {
    CodeLine code;
    EXPECT_TRUE(ParseCodeLine(lines[i], code)) << lines[i];
  }
}

TEST_F(StackReport, OurExceptionShowsItsClassTheRaisingSiteAndTheFramesAboveIt) {
  ASSERT_FALSE(fs::exists(stk_));
  try {
    CallRaiseOverflow();
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    DumpStack(e, "TerminalXMLCall EXCEPTION:");
  }
  const std::vector<std::string> lines = ReportLines();
  // Header, raising address, Start, one caller and END at the least, so that the indexes 1 to 3
  // below exist.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(MaskTime(lines[0]),
            "[<time>] [EXC:tarnex::EIntOverflow:Integer overflow] TerminalXMLCall EXCEPTION:");
  ExpectInFunction(lines[1], RaiseOverflow);
  ExpectWalk(lines, 2);
  ExpectInFunction(lines[3], CallRaiseOverflow);
  EXPECT_EQ(test::ReadFile(stk_).substr(0, 1), "[");  // no byte-order mark
}

struct RaiseCase {
  void (*raise)();
  const char* header;
};

// Every class of ours names the function that raised it, whatever its
// constructor.
TEST_F(StackReport, EachOfOurClassesGivesTheRaisingSitesAddress) {
  const RaiseCase cases[] = {
      {RaiseOverflow, "[<time>] [EXC:tarnex::EIntOverflow:Integer overflow] TerminalXMLCall"},
      {RaiseConvertError, "[<time>] [EXC:tarnex::EConvertError:not a number] TerminalXMLCall"},
      {RaiseRangeError, "[<time>] [EXC:tarnex::ERangeError:Range check error] TerminalXMLCall"},
      {RaiseFileError, "[<time>] [EXC:tarnex::EFileError:Cannot open file] TerminalXMLCall"},
  };
  for (const RaiseCase& c : cases) {
    SCOPED_TRACE(c.header);
    fs::remove(stk_);
    try {
      c.raise();
      FAIL() << "no exception";
    } catch (const std::exception& e) {
      DumpStack(e, "TerminalXMLCall");
    }
    const std::vector<std::string> lines = ReportLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(MaskTime(lines[0]), c.header);
    ExpectInFunction(lines[1], c.raise);
    ExpectWalk(lines, 2);
  }
}

struct TrapCase {
  const char* name;
  void (*trap)();
  const char* header;
};

TEST_F(StackReport, OtherFailuresAreWalkedFromTheTrapWithoutAddressLine) {
  const TrapCase cases[] = {
      {"std exception", TrapStdException, "[<time>] [EXC:std::runtime_error:boom] TerminalXMLCall"},
      {"no exception object", TrapWithoutObject, "[<time>] TerminalXMLAbort"},
  };
  for (const TrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(stk_);
    c.trap();
    const std::vector<std::string> lines = ReportLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(MaskTime(lines[0]), c.header);
    ExpectWalk(lines, 1);
    ExpectInFunction(lines[2], c.trap);
  }
}

TEST_F(StackReport, WithoutFrameTheWalkStartsAtTheReportItself) {
  // Frame 0 still gives a walk, unlike a frame that is small but not 0, such as the 0x8000 of the
  // next test.
  DumpStack(0, 0, nullptr, "TerminalXMLAbort");
  const std::vector<std::string> lines = ReportLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(MaskTime(lines[0]), "[<time>] TerminalXMLAbort");
  ExpectWalk(lines, 1);
  CodeLine first;
  ASSERT_TRUE(ParseCodeLine(lines[2], first));
  EXPECT_EQ(first.path, platform::ProgramFilePath());
}

TEST_F(StackReport, StartFrameBelow64KiBGivesHeaderAndAddressOnly) {
  struct Case {
    const char* name;
    std::uintptr_t address;
    std::string line;
  };
  // An address in no module is written as it is, with nothing after the dot: 0x1234 gives
  // "00001234.".
  const Case cases[] = {
      {"address in the program", CodeOf(RaiseOverflow), CodeLineOf(RaiseOverflow)},
      {"address in no module", 0x1234, "00001234."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(stk_);
    // 0x8000 is 32768, below 65536, so the walk is left out together with its markers and the
    // entry has two lines.
    DumpStack(0x8000, c.address, nullptr, "Initialization exception");
    const std::vector<std::string> lines = ReportLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(MaskTime(lines[0]), "[<time>] Initialization exception");
    EXPECT_EQ(lines[1], c.line);
  }
}

TEST_F(StackReport, WalkEndsAtALinkThatDoesNotClimbOrAnAddressWithoutLine) {
  // Frame records made by hand: {caller's record, return address}.
  alignas(16) std::uintptr_t records[4] = {};
  // Words 0 and 1 form the lower record, words 2 and 3 the higher one; at(0) and at(2) are their
  // addresses, used both as links and as start frames.
  const auto at = [&](int word) { return reinterpret_cast<std::uintptr_t>(&records[word]); };
  struct Case {
    const char* name;
    std::uintptr_t words[4];
    std::uintptr_t frame;
    std::vector<std::string> walk;  // lines between Start and END
  };
  const std::string raise = CodeLineOf(RaiseOverflow);
  const std::string call = CodeLineOf(CallRaiseOverflow);
  // In the first two cases the link is not above its record: the record's own return address is
  // still written, then the walk stops. In the third the second record has return address 0, which
  // gives no line and ends the walk although its link would climb. In the fourth the second record
  // gives its line and then links to itself. The last start, at(0) + 2, is refused, which leaves
  // the markers with nothing between them.
  const Case cases[] = {
      {"linked to itself", {at(0), CodeOf(RaiseOverflow), 0, 0}, at(0), {raise}},
      {"linked lower", {at(0), 0, at(0), CodeOf(RaiseOverflow)}, at(2), {raise}},
      {"climbs, then return address 0",
       {at(2), CodeOf(RaiseOverflow), at(2) + 64, 0},
       at(0),
       {raise}},
      {"climbs twice",
       {at(2), CodeOf(RaiseOverflow), at(2), CodeOf(CallRaiseOverflow)},
       at(0),
       {raise, call}},
      {"not a multiple of 4", {0, 0, 0, 0}, at(0) + 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The links hold addresses inside records, so the words must be copied there before the walk;
    // within the case table the chain would not hang together.
    std::copy(std::begin(c.words), std::end(c.words), records);
    fs::remove(stk_);
    DumpStack(c.frame, 0, nullptr, "TerminalXMLCall");
    std::vector<std::string> expected = {"[<time>] TerminalXMLCall", kStart};
    expected.insert(expected.end(), c.walk.begin(), c.walk.end());
    expected.push_back(kEnd);
    std::vector<std::string> lines = ReportLines();
    // Keeps the index valid if no report was written; the comparison below then fails by itself.
    if (!lines.empty()) lines[0] = MaskTime(lines[0]);
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(StackReport, FullReportFileMovesToOlderGenerationOnlyFromMaximumSize) {
  struct Case {
    const char* name;
    std::int64_t size;
    bool moved;
  };
  // The size is judged before the entry is added: one byte short of the limit, the entry still
  // goes into the same file and carries it past 20 MiB.
  const Case cases[] = {{"one byte short", MaxStkFileSize - 1, false},
                        {"exactly 20 MiB", MaxStkFileSize, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(stk_, "");
    fs::resize_file(stk_, static_cast<std::uintmax_t>(c.size));  // sparse
    test::WriteFile(tx1_, "older generation");
    DumpStack(0, 0, nullptr, "TerminalXMLCall");
    // After a move the file holds the new entry alone; otherwise the entry begins where the old
    // content ended, at c.size.
    const std::string entry = c.moved ? test::ReadFile(stk_) : ReadTail(stk_, c.size);
    EXPECT_EQ(MaskTime(entry).substr(0, 26), "[<time>] TerminalXMLCall\r\n");
    EXPECT_TRUE(entry.ends_with(std::string(kEnd) + "\r\n"));
    // Old size plus entry must be the whole file, so nothing was cut off and no other bytes were
    // added.
    EXPECT_EQ(fs::file_size(stk_),
              static_cast<std::uintmax_t>(c.moved ? 0 : c.size) + entry.size());
    if (c.moved) {
      // The full file has taken the place of the 16 bytes that stood here as the older generation.
      EXPECT_EQ(fs::file_size(tx1_), static_cast<std::uintmax_t>(c.size));
    } else {
      EXPECT_EQ(test::ReadFile(tx1_), "older generation");
    }
  }
}

TEST_F(StackReport, FullReportFileThatCannotBeMovedKeepsItsContentAndTakesTheEntry) {
  test::WriteFile(stk_, "first entry\r\n");
  // Growing the file keeps the 13 bytes at its front and adds zero bytes up to the limit, so a
  // lost or replaced content would show.
  fs::resize_file(stk_, static_cast<std::uintmax_t>(MaxStkFileSize));
  // A folder that is not empty can neither be deleted nor replaced.
  fs::create_directory(tx1_);
  test::WriteFile(tx1_ + "/keep", "x");
  DumpStack(0, 0, nullptr, "TerminalXMLCall");
  EXPECT_EQ(ReadTail(stk_, 0).substr(0, 13), "first entry\r\n");
  // The entry goes behind the full content, beyond the limit: a failed move costs neither the old
  // bytes nor the new report.
  EXPECT_EQ(MaskTime(ReadTail(stk_, MaxStkFileSize)).substr(0, 26), "[<time>] TerminalXMLCall\r\n");
  EXPECT_TRUE(fs::is_directory(tx1_));
}

TEST_F(StackReport, ReportFileThatCannotBeOpenedGoesToDebuggerOutput) {
  struct Case {
    const char* name;
    std::string program;
    std::string failure;
  };
  const std::string missing = dir_.file("missing") + "/prog.stk";
  const Case cases[] = {
      {"folder missing", dir_.file("missing") + "/prog.exe",
       "Cannot create file \"" + missing + "\". " + SysErrorMessageAnsi(test::kErrorFolderMissing)},
      {"report file is a folder", program_,
       "Cannot open file \"" + stk_ + "\". " + SysErrorMessageAnsi(test::kErrorIsAFolder)},
  };
  // Only the second case meets this folder; the report file of the first would lie below
  // "missing", which does not exist.
  fs::create_directory(stk_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetStkProgramPath(c.program);
    // The fallback is seen on stderr, which is captured around this one report only.
    testing::internal::CaptureStderr();
    DumpStack(0, 0, nullptr, "TerminalXMLCall");
    const std::string out = testing::internal::GetCapturedStderr();
    const std::string prefix = "StackDump [prog.exe] ";
    ASSERT_EQ(out.substr(0, prefix.size()), prefix);
    // The whole output is compared, so the fallback is a single line with the file's failure in
    // the exception's place, without markers or walk.
    EXPECT_EQ(MaskTime(out, prefix.size()),
              prefix + "[<time>] [EXC:tarnex::EFileError:" + c.failure + "] TerminalXMLCall\n");
  }
  // The failed report must not have made the missing folder.
  EXPECT_FALSE(fs::exists(dir_.file("missing")));
  EXPECT_TRUE(fs::is_empty(stk_));
}

// Another driver holds the report file for an entry of its own; one that
// keeps it past the report's patience sends this report to the fallback.
TEST_F(StackReport, ReportFileHeldByAnotherPastThePatienceGoesToDebuggerOutput) {
  test::WriteFile(stk_, "held\r\n");
  platform::AppendFile holder;
  bool created = true;
  // A result of 0 means the file is open and held; no wait is needed, as nobody else has it.
  ASSERT_EQ(holder.OpenExclusive(stk_, created, std::chrono::milliseconds(0)), 0u);
  testing::internal::CaptureStderr();
  DumpStack(0, 0, nullptr, "TerminalXMLCall");
  const std::string out = testing::internal::GetCapturedStderr();
  // Closed only after the report is done, so that the file was held for the whole of its wait.
  holder.Close();
  const std::string prefix = "StackDump [prog.exe] ";
  ASSERT_EQ(out.substr(0, prefix.size()), prefix);
  EXPECT_EQ(MaskTime(out, prefix.size()),
            prefix + "[<time>] [EXC:tarnex::EFileError:Cannot open file \"" + stk_ + "\". " +
                SysErrorMessageAnsi(test::kErrorHeldByAnother) + "] TerminalXMLCall\n");
  EXPECT_EQ(test::ReadFile(stk_), "held\r\n");
}

TEST_F(StackReport, EntriesAreAppendedInOrder) {
  // Frame 0x8000 and address 0 reduce an entry to its header, so two reports give exactly two
  // lines.
  DumpStack(0x8000, 0, nullptr, "first");
  DumpStack(0x8000, 0, nullptr, "second");
  std::vector<std::string> lines = ReportLines();
  for (std::string& line : lines) line = MaskTime(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"[<time>] first", "[<time>] second"}));
}

// Each entry: its header, for an exception its address line, then a walk
// from Start to END; nothing of another entry in between. Adds the entries'
// contexts, which begin with `tag`.
void CollectEntries(const std::vector<std::string>& lines, const std::string& tag,
                    std::set<std::string>& contexts) {
  const std::string stamp = "[<time>] ";
  const std::string exception = "[EXC:tarnex::EConvertError:bad] ";
  std::size_t i = 0;
  while (i < lines.size()) {
    std::string header = MaskTime(lines[i]);
    ASSERT_TRUE(header.starts_with(stamp)) << "line " << i << ": " << lines[i];
    header.erase(0, stamp.size());
    const bool raised = header.starts_with(exception);
    if (raised) header.erase(0, exception.size());
    ASSERT_TRUE(header.starts_with(tag)) << "line " << i << ": " << lines[i];
    // insert gives false for a context that is already there, so an entry written twice fails
    // here; a lost one shows only in the caller's count.
    EXPECT_TRUE(contexts.insert(header).second) << "twice: " << header;
    // An exception's entry has an address line after its header, so Start is two lines on;
    // otherwise it is the next line.
    i += raised ? 2 : 1;
    ASSERT_LT(i, lines.size());
    ASSERT_EQ(lines[i], kStart) << "line " << i;
    for (++i; i < lines.size() && lines[i] != kEnd; ++i) {
      CodeLine code;
      ASSERT_TRUE(ParseCodeLine(lines[i], code)) << "line " << i << ": " << lines[i];
    }
    // The loop also ends when the lines run out; then the entry has no END and was cut short.
    ASSERT_LT(i, lines.size());
    ++i;
  }
}

// Adds nothing to the fixture but a suite name of its own, by which the thread test can be
// selected or left out.
class StackReportConcurrency : public StackReport {};

TEST_F(StackReportConcurrency, EntriesOfManyThreadsNeverInterleave) {
  constexpr int kThreads = 8;
  constexpr int kReports = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kReports; ++i) {
        const std::string context = "T" + std::to_string(t) + "#" + std::to_string(i);
        try {
          // Even reports throw and odd ones do not, so entries with and without an address line
          // compete for the file.
          if (i % 2 == 0) throw EConvertError("bad");
          DumpStack(context);
        } catch (const std::exception& e) {
          DumpStack(e, context);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<std::string> contexts;
  CollectEntries(ReportLines(), "T", contexts);
  // 8 threads with 20 reports each must give 160 different contexts, so none is missing.
  EXPECT_EQ(contexts.size(), static_cast<std::size_t>(kThreads * kReports));
}

// The drivers of several ports lie beside one program file and share its
// report file, here in a folder of a name outside ASCII: every entry of
// every process arrives whole, also across the move of the full file to the
// older generation, which a report of any of them may make.
TEST(StackReportAcrossProcesses, NonAsciiFolderTakesEveryEntryOfEveryDriverWhole) {
  constexpr int kProcesses = 4;
  constexpr int kReports = 100;
  // Room for a few dozen entries before the file is full.
  constexpr std::int64_t kNearlyFull = MaxStkFileSize - 32768;
  // With -1 there is no report file yet and the first entry makes it; the other size starts 32768
  // bytes short of the limit, so that the move happens amid the writing.
  for (const std::int64_t filler : {std::int64_t{-1}, kNearlyFull}) {
    SCOPED_TRACE(filler);
    const test::TempDir dir;
    const test::AnsiFolder folder(dir);
    const std::string program = folder.File("tarnexdrv.exe");
    if (filler >= 0) {
      test::WriteFile(folder.Path("tarnexdrv.stk"), "");
      fs::resize_file(folder.Path("tarnexdrv.stk"), static_cast<std::uintmax_t>(filler));
    }
    std::vector<std::unique_ptr<test::ChildProcess>> writers;
    for (int p = 0; p < kProcesses; ++p) {
      writers.push_back(std::make_unique<test::ChildProcess>(
          TARNEX_STACK_REPORT_WRITER,
          std::vector<std::string>{program, "P" + std::to_string(p), std::to_string(kReports)}));
    }
    // Sent only after all the processes have been started, so that their writing can overlap.
    for (auto& writer : writers) writer->WriteLine("go");
    for (auto& writer : writers) {
      EXPECT_EQ(writer->ReadLine(), "done");
      EXPECT_EQ(writer->WaitFor(std::chrono::seconds(60)), 0);
    }

    std::set<std::string> contexts;
    CollectEntries(SplitLines(test::ReadFile(folder.Path("tarnexdrv.stk"))), "P", contexts);
    if (filler >= 0) {
      const std::string older = test::ReadFile(folder.Path("tarnexdrv.tx1"));
      // The move comes only after entries have used up the room left, so some must stand behind
      // the filler; this also keeps the substr below in range.
      ASSERT_GT(older.size(), static_cast<std::size_t>(filler));
      // The filler is all zero bytes, so the first other byte must stand right behind it, at index
      // filler, where the first entry begins.
      EXPECT_EQ(older.find_first_not_of('\0'), static_cast<std::size_t>(filler));
      // Both files feed the same set: the 400 contexts may be split between them in any way, and
      // one that stands in both is caught as a duplicate.
      CollectEntries(SplitLines(older.substr(static_cast<std::size_t>(filler))), "P", contexts);
    }
    EXPECT_EQ(contexts.size(), static_cast<std::size_t>(kProcesses * kReports));
  }
}

}  // namespace
}  // namespace tarnex
