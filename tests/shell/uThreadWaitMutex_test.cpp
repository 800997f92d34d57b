/*
 * Checks which outcome ends the mutex watchdog's wait, what it logs and whether it asks for a
 * close. The Watchdog helper builds the object under test with a callback that counts closes and
 * fulfils a promise, while a HostTool provides the mutex. Tests that expect a close wait for it
 * before Stop, since stopping first could end the wait through the event instead. The log is read
 * after Stop has destroyed the watchdog.
 */
#include "shell/uThreadWaitMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <regex>

#include "common/host_tool.h"
#include "common/log_lines.h"
#include "common/test_util.h"

namespace tarnex {
namespace {

using test::HostTool;
using test::ReadLogLines;
using test::TempDir;

TEST(ThreadWaitMutex, OutcomeTexts) {
  // Results without a name come back as unsigned decimals, so 0xFFFFFFFE gives 4294967294 and not
  // -2.
  const struct {
    std::uint32_t result;
    const char* text;
  } cases[] = {
      {0, "WAIT_OBJECT_0 (Mutex)"},
      {1, "WAIT_OBJECT_1 (Event)"},
      {0x80, "WAIT_ABANDONED_0 (Mutex)"},
      {0x81, "WAIT_ABANDONED_1 (Event)"},
      {0x102, "WAIT_TIMEOUT"},
      {0xFFFFFFFF, "WAIT_FAILED"},
      {2, "2"},
      {0xFFFFFFFE, "4294967294"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    EXPECT_EQ(WaitResultText(c.result), c.text);
  }
}

// A watchdog whose log goes beside "<dir>/drv", counting its close requests;
// `closed` is ready at the first one.
class Watchdog {
 public:
  Watchdog(const TempDir& dir, const std::string& mutexName)
      : dir_(dir),
        watchdog_(std::make_unique<TThreadWaitMutex>(
            mutexName,
            [this] {
              // The increment returns the old count, so just the first close fulfils the promise;
              // a second set_value would throw.
              if (closes_++ == 0) closed_.set_value();
            },
            dir.file("drv"))) {}

  // Call it once per watchdog, as a promise gives out its future a single time. It has no time
  // limit.
  void WaitForClose() { closed_.get_future().wait(); }
  // Destroys the watchdog; then its log is complete.
  std::vector<std::string> Stop() {
    watchdog_.reset();
    return ReadLogLines(dir_.file("drv.log"));
  }
  int Closes() const { return closes_.load(); }

 private:
  const TempDir& dir_;
  std::atomic<int> closes_{0};
  std::promise<void> closed_;
  // Declared last, so it is built after the counter and the promise its callback uses, and
  // destroyed before them.
  std::unique_ptr<TThreadWaitMutex> watchdog_;
};

// Comparing the whole log with this one-element list also shows that nothing else was logged.
std::vector<std::string> LineFor(const std::string& outcome) {
  return {"WRN ThreadWaitMutex.WaitForMultipleObjects => " + outcome};
}

TEST(ThreadWaitMutex, NoSuchMutexIsLoggedAtOnceAndAsksNoClose) {
  TempDir dir;
  Watchdog watchdog(dir, dir.file("missing"));
  EXPECT_EQ(watchdog.Stop(), LineFor("WAIT_FAILED"));
  EXPECT_EQ(watchdog.Closes(), 0);
  // The line as it stands in a new log file.
  const std::string bytes = test::ReadFile(dir.file("drv.log"));
  // regex_match must cover the whole file: the UTF-8 byte order mark, then a single line ended by
  // CR LF.
  EXPECT_TRUE(std::regex_match(bytes, std::regex("\xEF\xBB\xBF\\[\\d\\d\\.\\d\\d\\.\\d\\d "
                                                 "\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] \\[WRN\\]  "
                                                 "ThreadWaitMutex\\.WaitForMultipleObjects => "
                                                 "WAIT_FAILED\r\n")))
      << bytes;
}

TEST(ThreadWaitMutex, AMutexNobodyHoldsClosesAtOnce) {
  TempDir dir;
  HostTool host(test::HostMutexName(dir, "m"), false);
  Watchdog watchdog(dir, test::HostMutexName(dir, "m"));
  watchdog.WaitForClose();
  EXPECT_EQ(watchdog.Stop(), LineFor("WAIT_OBJECT_0 (Mutex)"));
  EXPECT_EQ(watchdog.Closes(), 1);
}

TEST(ThreadWaitMutex, TheHostReleasingItOrEndingWhileHoldingItCloses) {
  const struct {
    const char* what;
    void (HostTool::*act)();
    const char* outcome;
  } cases[] = {
      {"released", &HostTool::Release, "WAIT_OBJECT_0 (Mutex)"},
      {"ended holding it", &HostTool::Die, "WAIT_ABANDONED_0 (Mutex)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    HostTool host(test::HostMutexName(dir, "m"), true);
    Watchdog watchdog(dir, test::HostMutexName(dir, "m"));
    (host.*c.act)();
    watchdog.WaitForClose();
    EXPECT_EQ(watchdog.Stop(), LineFor(c.outcome));
    EXPECT_EQ(watchdog.Closes(), 1);
  }
}

TEST(ThreadWaitMutex, DestroyedWhileTheHostHoldsItLogsTheEventAndAsksNoClose) {
  TempDir dir;
  HostTool host(test::HostMutexName(dir, "m"), true);
  Watchdog watchdog(dir, test::HostMutexName(dir, "m"));
  EXPECT_EQ(watchdog.Stop(), LineFor("WAIT_OBJECT_1 (Event)"));
  EXPECT_EQ(watchdog.Closes(), 0);
}

}  // namespace
}  // namespace tarnex
