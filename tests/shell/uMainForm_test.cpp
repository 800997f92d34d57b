#include "shell/uMainForm.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "common/host_tool.h"
#include "common/log_lines.h"
#include "common/test_util.h"
#include "http_test_client.h"
#include "platform/program_test_helper.h"

namespace tarnex {
namespace {

using test::Exchange;
using test::TempDir;

TEST(MainForm, CommandLine) {
  // A port that does not parse as a whole, or lies outside 0 to 65535, falls back to 1220. Leading
  // blanks, a plus sign and the hexadecimal prefixes $ and 0x are accepted, so $4C5 gives 4*256 +
  // 12*16 + 5 = 1221, while a trailing blank is refused. The second argument is the mutex name and
  // is taken even when the port is bad.
  const struct {
    std::vector<std::string> args;
    std::uint16_t port;
    const char* mutex;
  } cases[] = {
      {{}, 1220, ""},           {{"abc"}, 1220, ""},
      {{"70000"}, 1220, ""},    {{"65536"}, 1220, ""},
      {{"-1"}, 1220, ""},       {{"1220x"}, 1220, ""},
      {{"1221 "}, 1220, ""},    {{""}, 1220, ""},
      {{"$4C5"}, 1221, ""},     {{"0x4c5"}, 1221, ""},
      {{"   1221"}, 1221, ""},  {{"+1221"}, 1221, ""},
      {{"0"}, 0, ""},           {{"65535"}, 65535, ""},
      {{"1221", ""}, 1221, ""}, {{"abc", "PosMutex", "ignored"}, 1220, "PosMutex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TCommandLine line = ReadCommandLine(c.args);
    EXPECT_EQ(line.Port, c.port);
    EXPECT_EQ(line.MutexName, c.mutex);
  }
}

TEST(MainForm, CaptionFromTheVersionData) {
  EXPECT_EQ(MakeCaption(1220), "Velsor TARNEX terminal driver (XML) v. 7.55.19.0 Port 1220");
  platform::ScopedNoVersionData none;
  EXPECT_EQ(MakeCaption(0), "Velsor TARNEX terminal driver (HTTP) v. Unknown version Port 0");
}

// The title is the file name up to its first dot, so My.Driver.bin gives My. A name all in
// capitals keeps only its first letter large; mixed case stays as it is.
TEST(MainForm, ApplicationTitle) {
  EXPECT_EQ(ApplicationTitle("/opt/pos/tarnexdrv"), "tarnexdrv");
  EXPECT_EQ(ApplicationTitle("/opt/pos/TARNEXDRV.EXE"), "Tarnexdrv");
  EXPECT_EQ(ApplicationTitle("/opt/pos/My.Driver.bin"), "My");
}

// The full stop is added after a letter or a slash, but not after a closing mark such as a full
// stop, exclamation mark, hyphen or comma. An empty message stays empty.
TEST(MainForm, ErrorBoxTextEndsWithAFullStop) {
  const struct {
    const char* message;
    const char* text;
  } cases[] = {
      {"Could not bind socket. Address and port are already in use.",
       "Could not bind socket. Address and port are already in use."},
      {"Permission denied", "Permission denied."},
      {"path/", "path/."},
      {"Done!", "Done!"},
      {"a-", "a-"},
      {"a,", "a,"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ErrorBoxText(c.message), c.text);
  }
}

// A driver of stand-ins: a call answers "<A/>"; `anyInstance` is what
// AnyInstance says; `hold`, when set, holds each call until it is ready.
struct DriverStandIn {
  std::atomic<bool> anyInstance{false};
  // Starts at -1, which no port can give, so reading 0 later proves that a call arrived with
  // instance number 0.
  std::atomic<int> lastInstance{-1};
  // A promise can be set only once, so a test that sets hold must send a single call; a second
  // would throw in set_value.
  std::promise<void> entered;
  std::shared_future<void> hold;

  TDriverEntry Entry() {
    TDriverEntry entry;
    entry.Call = [this](std::int32_t n, const std::string&, const std::function<bool()>&,
                        std::string& answer) {
      lastInstance = n;
      if (hold.valid()) {
        entered.set_value();
        hold.wait();
      }
      answer = "<A/>";
    };
    entry.Abort = [](std::int32_t, const std::string&) {};
    entry.AnyInstance = [this] { return anyInstance.load(); };
    return entry;
  }
};

// Records what the form shows, in order.
struct Shown {
  std::vector<std::string> lines;
  TFormOutput Output() {
    return {[this](const std::string& caption) { lines.push_back("caption " + caption); },
            [this](const std::string& title, const std::string& text) {
              lines.push_back("error " + title + ": " + text);
            }};
  }
};

// ProgramPath lies in the test's own directory, which puts tarnexdrv.log there and makes tarnexdrv
// the title of error boxes.
TMainFormSetup FormSetup(DriverStandIn& driver, Shown& shown, const TempDir& dir) {
  TMainFormSetup setup;
  setup.Driver = driver.Entry();
  setup.Output = shown.Output();
  setup.ProgramPath = dir.file("tarnexdrv");
  return setup;
}

// The length must match the body: <AUTHDONE/> is 11 characters, as <A/> in the answer below is 4.
const char kCall[] = "POST /TerminalXMLCall HTTP/1.1\r\nContent-Length: 11\r\n\r\n<AUTHDONE/>";
const char kAnswer[] =
    "HTTP/1.1 200 OK\r\nContent-Type: xml\r\nContent-Length: 4\r\nConnection: close\r\n\r\n<A/>";

TEST(MainFormConcurrency, TheLastInstanceEndingClosesTheApplicationAfterItsAnswer) {
  TempDir dir;
  DriverStandIn driver;
  Shown shown;
  TApplication application;
  std::future<std::string> answer;
  {
    TMainForm form({"0"}, application, FormSetup(driver, shown, dir));
    EXPECT_EQ(form.Port(), 0);
    // Port 0 lets the system choose a free port, so Port stays 0 while ListeningPort gives the one
    // really bound. Without a listener the exchange below would have nowhere to connect.
    ASSERT_NE(form.ListeningPort(), 0);
    answer = std::async(std::launch::async,
                        [port = form.ListeningPort()] { return Exchange(port, kCall); });
    // Nothing in the test posts a close. Run returns because anyInstance is false once the call is
    // done.
    application.Run();
  }
  EXPECT_EQ(answer.get(), kAnswer);
  EXPECT_EQ(driver.lastInstance, 0);
  EXPECT_EQ(shown.lines, std::vector<std::string>{"caption " + MakeCaption(0)});
}

TEST(MainFormConcurrency, ARequestEndingTheLastInstanceDuringTheEndIsAnsweredWithoutDeadlock) {
  TempDir dir;
  DriverStandIn driver;
  std::promise<void> release;
  driver.hold = release.get_future().share();
  Shown shown;
  TApplication application;
  std::future<std::string> answer;
  {
    TMainForm form({"0"}, application, FormSetup(driver, shown, dir));
    answer = std::async(std::launch::async,
                        [port = form.ListeningPort()] { return Exchange(port, kCall); });
    // Waiting until the call is inside the driver makes sure that the close below is posted while
    // it runs.
    driver.entered.get_future().wait();
    // The end comes from elsewhere (the watchdog, a signal) while the call
    // runs; the call then leaves no instance and asks for the close too.
    application.PostClose();
    application.Run();
    // The call must be let go before the form leaves scope, as the destructor could otherwise wait
    // for it forever. Its own close request then meets a loop that has already ended.
    release.set_value();
  }
  EXPECT_EQ(answer.get(), kAnswer);
}

TEST(MainFormConcurrency, AnInstanceLeftKeepsTheApplicationRunning) {
  TempDir dir;
  DriverStandIn driver;
  // With an instance left no close is requested, so the test does not call Run, which would have
  // nothing to end it.
  driver.anyInstance = true;
  Shown shown;
  TApplication application;
  TMainForm form({"0"}, application, FormSetup(driver, shown, dir));
  EXPECT_EQ(Exchange(form.ListeningPort(), kCall), kAnswer);
  EXPECT_FALSE(application.Ending());
}

TEST(MainForm, APortInUseIsShownAndTheFormLivesOnWithoutHttp) {
  TempDir dir;
  DriverStandIn driver;
  Shown shown;
  TApplication application;
  TMainForm first({"0"}, application, FormSetup(driver, shown, dir));
  const std::string port = std::to_string(first.ListeningPort());
  // Drops the first form's caption so that only the second form's output is compared.
  shown.lines.clear();
  TMainForm second({port}, application, FormSetup(driver, shown, dir));
  EXPECT_EQ(second.ListeningPort(), 0);
  EXPECT_EQ(shown.lines,
            (std::vector<std::string>{
                "caption " + MakeCaption(first.ListeningPort()),
                "error tarnexdrv: Could not bind socket. Address and port are already in use."}));
}

TEST(MainFormConcurrency, TheHostReleasingItsMutexClosesTheApplication) {
  TempDir dir;
  test::HostTool host(test::HostMutexName(dir, "m"), true);
  DriverStandIn driver;
  Shown shown;
  TApplication application;
  {
    TMainForm form({"0", test::HostMutexName(dir, "m")}, application,
                   FormSetup(driver, shown, dir));
    // The host has held the mutex since before the form was built, so this release is what ends
    // the watchdog's wait and, through it, the loop.
    host.Release();
    application.Run();
  }
  EXPECT_EQ(test::ReadLogLines(dir.file("tarnexdrv.log")),
            std::vector<std::string>{"WRN ThreadWaitMutex.WaitForMultipleObjects => "
                                     "WAIT_OBJECT_0 (Mutex)"});
}

TEST(MainFormConcurrency, TheServerIsFreedBeforeTheWatchdog) {
  TempDir dir;
  test::HostTool host(test::HostMutexName(dir, "m"), true);
  DriverStandIn driver;
  // Keeps the held call from asking for a close when it finishes.
  driver.anyInstance = true;
  std::promise<void> release;
  driver.hold = release.get_future().share();
  Shown shown;
  TApplication application;
  auto form =
      std::make_unique<TMainForm>(std::vector<std::string>{"0", test::HostMutexName(dir, "m")},
                                  application, FormSetup(driver, shown, dir));
  // Read before the ending thread starts, because from then on the form pointer belongs to that
  // thread.
  const std::uint16_t port = form->ListeningPort();
  auto answer = std::async(std::launch::async, [port] { return Exchange(port, kCall); });
  driver.entered.get_future().wait();
  // The reset needs its own thread: it cannot finish while the call is held, and the call is
  // released only further down.
  std::thread ending([&form] { form.reset(); });
  // The listener closes first: from then on the server is being freed, and
  // the watchdog, still waiting, has written nothing.
  while (!test::ConnectionRefused(port)) std::this_thread::yield();
  EXPECT_FALSE(std::filesystem::exists(dir.file("tarnexdrv.log")));
  release.set_value();
  ending.join();
  EXPECT_EQ(answer.get(), kAnswer);
  // The host never released its mutex, so the wait ended through the event, and the line was
  // written only after the server had gone.
  EXPECT_EQ(test::ReadLogLines(dir.file("tarnexdrv.log")),
            std::vector<std::string>{"WRN ThreadWaitMutex.WaitForMultipleObjects => "
                                     "WAIT_OBJECT_1 (Event)"});
}

// A watchdog writes a line when the form ends it, as the test above shows, so a missing log means
// that none was started.
TEST(MainForm, AnEmptyMutexNameStartsNoWatchdog) {
  TempDir dir;
  DriverStandIn driver;
  Shown shown;
  TApplication application;
  { TMainForm form({"0", ""}, application, FormSetup(driver, shown, dir)); }
  EXPECT_FALSE(std::filesystem::exists(dir.file("tarnexdrv.log")));
}

}  // namespace
}  // namespace tarnex
