// The gateway simulator through the real loader: its defaults, its
// configuration format, failures and exceptions on demand, the journal, the
// call trace and the gate.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_library.h"

namespace tarnex {
namespace {

using Lines = std::vector<std::string>;
using test::Sim;

TEST(Sim, DefaultsApproveEveryRequest) {
  Sim sim("");
  EXPECT_EQ(sim.Get<TzxGetVersion>("zxGetVersion")(), 3010200u);
  EXPECT_STREQ(sim.Get<TzxGetVersionDescription>("zxGetVersionDescription")(),
               "Zorbix gateway simulator");
  // The first handle is 1. Releasing it does not free the number for the next Init, which gets 2.
  const std::int32_t h = sim.Init();
  EXPECT_EQ(h, 1);
  // The third number of the request, 1250, is the amount and comes back in the default result.
  EXPECT_EQ(sim.Request(h, "1 1 1250 17"), "0 \"Approved\"");
  EXPECT_EQ(sim.Result(h),
            "1,0,10000001,123,427638******1234,12/28,VISA,D0,1250,643,20261218,120000,"
            "IVANOV IVAN,000000000012345,0001,1,A1B2C3,123456789012");
  // "ТЕСТБАНК" in code page 866, then CR LF.
  EXPECT_EQ(sim.Receipt(h).substr(0, 10), "\x92\x85\x91\x92\x81\x80\x8D\x8A\r\n");
  EXPECT_EQ(sim.Release(h), 1);
  EXPECT_EQ(sim.Init(), 2);
  // The journal holds just the request's text, while the call trace also shows the handle and the
  // mode, 15.
  EXPECT_EQ(sim.gateway.Journal(), Lines{"1 1 1250 17"});
  EXPECT_EQ(sim.gateway.Calls(),
            (Lines{"load", "zxGetVersion", "zxGetVersionDescription", "zxInitInstance " + sim.cfg(),
                   "zxAuthRequest 1 15 1 1 1250 17", "zxGetAuthResult 1", "zxGetAuthReceipt 1",
                   "zxReleaseInstance 1", "zxInitInstance " + sim.cfg()}));
}

TEST(Sim, TextsPerOperationCodeWithPlaceholdersAndEscapes) {
  // The backslashes are doubled for C++, so the file holds \s and \x21. The \s keeps a space at
  // either end of a value, and \x21 is an exclamation mark.
  Sim sim(
      "reply = 0 \"ok {amount}\"\n"
      "reply.27 = \\s5 \"none\\x21\"\\s\n"
      "result.4 = {kkm};{op};{amount};{trn}\n"
      "receipt = Ёё№ a€\\r\\n\n"
      "version = 4294967295\n"
      "handle = 1194684\n");
  EXPECT_EQ(sim.Get<TzxGetVersion>("zxGetVersion")(), 4294967295u);
  const std::int32_t h = sim.Init();
  // The configured handle is where counting starts, so the next Init gives 1194685.
  EXPECT_EQ(h, 1194684);
  EXPECT_EQ(sim.Init(), 1194685);
  EXPECT_EQ(sim.Request(h, "1 1 700 3"), "0 \"ok 700\"");
  // The request's second number is the operation code: 27 picks reply.27, while 1 and 4 have no
  // text of their own and take the plain reply.
  EXPECT_EQ(sim.Request(h, "1 27 700 3"), " 5 \"none!\" ");
  EXPECT_EQ(sim.Request(h, "9 4 0 0"), "0 \"ok 0\"");
  EXPECT_EQ(sim.Result(h), "9;4;0;0");
  // The receipt is expected in code page 866, where the first three characters are F0, F1 and FC.
  // That page has no euro sign, so a question mark takes its place.
  EXPECT_EQ(sim.Receipt(h), "\xF0\xF1\xFC a?\r\n");
}

TEST(Sim, ConfigurationIsReadAtEveryCall) {
  Sim sim("");
  const std::int32_t h = sim.Init();
  // The instance is already open, so the new reply can come only from reading the file again.
  sim.gateway.Configure("reply = 3 \"later\"\n");
  EXPECT_EQ(sim.Request(h, "1 1 1 1"), "3 \"later\"");
}

// Rewrites of one size in quick succession share their time stamps on a
// coarse file system clock; each must still be seen, as must one whose
// modification time is put back.
TEST(Sim, EveryRewriteOfTheConfigurationIsSeen) {
  Sim sim("");
  const std::int32_t h = sim.Init();
  for (const char* reply : {"1 \"a\"", "2 \"b\"", "3 \"c\"", "3 \"c\"", "4 \"d\""}) {
    SCOPED_TRACE(reply);
    sim.gateway.Configure(std::string("reply = ") + reply + "\n");
    EXPECT_EQ(sim.Request(h, "1 1 1 1"), reply);
  }
  // The new text is as long as the last one and gets the old time back, so neither size nor time
  // tells them apart.
  const auto stamp = std::filesystem::last_write_time(sim.cfg());
  sim.gateway.Configure("reply = 5 \"e\"\n");
  std::filesystem::last_write_time(sim.cfg(), stamp);
  EXPECT_EQ(sim.Request(h, "1 1 1 1"), "5 \"e\"");
}

TEST(Sim, FaultyConfigurationFailsInitialisation) {
  Sim sim("reply = a\\qb\n");
  EXPECT_EQ(sim.Init(), 0);
  // A failed Init leaves no handle to ask with, so its error is found under handle 0.
  EXPECT_EQ(sim.LastError(0), "9003 Bad configuration: line 3: unknown escape \\q");
  // Despite the faulty file this call still answers, with the default version.
  EXPECT_EQ(sim.Get<TzxGetVersion>("zxGetVersion")(), 3010200u);
  // In turn: a line without a value, an unknown key, an unknown function, a number below the
  // range, and a handle equal to Init's failure result.
  for (const char* line :
       {"nonsense\n", "colour = red\n", "fail.zxNothing = 1\n", "version = -1\n", "handle = 0\n"}) {
    SCOPED_TRACE(line);
    sim.gateway.Configure(line);
    EXPECT_EQ(sim.Init(), 0);
  }
}

TEST(Sim, FailuresOnDemand) {
  Sim sim("fail.zxInitInstance = 12 Terminal is busy\n");
  EXPECT_EQ(sim.Init(), 0);
  EXPECT_EQ(sim.LastError(0), "12 Terminal is busy");

  // A leading number is the error code and the rest its text. Without a number the code is 1, as
  // for "No link"; a bare number such as -7 takes its text from error.-7. An empty value makes the
  // call fail too.
  sim.gateway.Configure(
      "fail.zxAuthRequest = No link\n"
      "fail.zxGetAuthResult = -7\n"
      "error.-7 = Result lost\n"
      "fail.zxGetAuthReceipt = 8 Paper out\n"
      "fail.zxReleaseInstance = 9 Still busy\n"
      "fail.zxGetVersionDescription =\n");
  EXPECT_EQ(sim.Get<TzxGetVersionDescription>("zxGetVersionDescription")(), nullptr);
  const std::int32_t h = sim.Init();
  EXPECT_EQ(sim.Request(h, "1 1 1 1"), "<null>");
  EXPECT_EQ(sim.LastError(h), "1 No link");
  EXPECT_EQ(sim.Result(h), "<null>");
  EXPECT_EQ(sim.LastError(h), "-7 Result lost");
  EXPECT_EQ(sim.Receipt(h), "<null>");
  EXPECT_EQ(sim.LastError(h), "8 Paper out");
  EXPECT_EQ(sim.Release(h), 0);
  EXPECT_EQ(sim.LastError(h), "9 Still busy");

  // The calls that return a number give 0.
  sim.gateway.Configure("version = 1020304\nfail.zxGetVersion =\nfail.zxGetLastError =\n");
  EXPECT_EQ(sim.Get<TzxGetVersion>("zxGetVersion")(), 0u);
  EXPECT_EQ(sim.Get<TzxGetLastError>("zxGetLastError")(h), 0);

  // A failed release keeps the instance.
  sim.gateway.Configure("fail.zxGetErrorDescription =\n");
  // Code 9 from the failed Release outlives both rewrites of the file; now it is the description
  // call that fails.
  EXPECT_EQ(sim.LastError(h), "9 <null>");
  EXPECT_EQ(sim.Release(h), 1);
  EXPECT_EQ(sim.Release(h), 0);
  sim.gateway.Configure("");
  // The second Release failed on a handle already gone, which replaced code 9 with 9001. Handle 77
  // has had no failed call, so its code is 0.
  EXPECT_EQ(sim.LastError(h), "9001 Unknown instance handle");
  EXPECT_EQ(sim.LastError(77), "0 Unknown error");
}

TEST(Sim, RefusesUnknownHandlesAndModes) {
  Sim sim("");
  EXPECT_EQ(sim.Request(5, "1 1 1 1"), "<null>");
  // The error is kept under the number the caller used, though no instance 5 exists.
  EXPECT_EQ(sim.LastError(5), "9001 Unknown instance handle");
  const std::int32_t h = sim.Init();
  EXPECT_EQ(sim.Request(h, "1 1 1 1", 14), "<null>");
  EXPECT_EQ(sim.LastError(h), "9002 Unsupported request mode");
}

TEST(Sim, UnknownFaultOrCaughtKindIsAFaultOfTheFile) {
  const struct {
    const char* line;
    const char* error;
  } rows[] = {
      {"fault.zxGetVersion = melt",
       "9003 Bad configuration: line 3: fault needs null_write, divide_by_zero or "
       "illegal_instruction"},
      {"caught.zxAuthRequest = pascal",
       "9003 Bad configuration: line 3: caught needs delphi or msvc"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Sim sim(std::string(row.line) + "\n");
    // The fault names another function, yet Init fails: the file is checked as a whole.
    EXPECT_EQ(sim.Init(), 0);
    EXPECT_EQ(sim.LastError(0), row.error);
  }
}

TEST(SimConcurrency, GateHoldsTheReplyUntilItsFileExists) {
  // The value names a file in the gateway folder; the reply is held until that file exists.
  Sim sim("gate = open\n");
  const std::int32_t h = sim.Init();
  std::atomic<bool> answered{false};
  std::string reply;
  std::thread call([&] {
    // The plain string needs no lock because the test reads it only after join.
    reply = sim.Request(h, "1 1 5 5");
    answered = true;
  });
  while (sim.gateway.Journal().empty()) std::this_thread::yield();
  // The request is journalled before the gate, so an entry shows that the call has arrived while
  // its reply must still be held.
  EXPECT_FALSE(answered);
  test::WriteFile(sim.gateway.Folder() + "open", "");
  call.join();
  EXPECT_EQ(reply, "0 \"Approved\"");
}

TEST(Sim, VariantWithoutOpStatus) {
  Sim sim("", false);
  EXPECT_EQ(platform::FindExport(sim.library, "zxGetOpStatus"), nullptr);
  // Finding another export shows that the null above means a missing function and not a library
  // that failed to load.
  EXPECT_NE(platform::FindExport(sim.library, "zxGetAuthResult"), nullptr);
}

}  // namespace
}  // namespace tarnex
