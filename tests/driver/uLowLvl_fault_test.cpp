// Processor faults inside the gateway library, made by the simulator: every
// library call of the binding turns them into its "EXCEPTION: " error text,
// writes an exception report and leaves the binding, and the driver
// instance that owns it, working.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "common/gateway_fault_texts.h"
#include "common/sim_gateway.h"
#include "common/trapped_call.h"
#include "driver/binding_fixture.h"
#include "driver/device_rig.h"
#include "driver/proto_rig.h"
#include "platform/program.h"

namespace tarnex::test {
namespace {

using Lines = std::vector<std::string>;

bool Matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

TRequest Sale() {
  TRequest r;
  r.Amount = 1250;
  r.TransactionNumber = 17;
  return r;
}

// The report lines that follow each header of the report file: the address
// line and the stack walk.
Lines ReportLinesAfter(const std::string& report, const std::string& header) {
  Lines lines;
  std::size_t pos = report.find(header);
  if (pos == std::string::npos) return lines;
  pos = report.find("\r\n", pos) + 2;
  while (pos < report.size() && report[pos] != '[') {
    const std::size_t end = report.find("\r\n", pos);
    lines.push_back(report.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// The exception reports go to the fixture's folder.
class LowLvlFault : public DeviceTest {
 protected:
  void SetUp() override {
    if (SanitizerKeepsFaultSignals()) GTEST_SKIP() << kSanitizerKeepsFaultSignals;
    DeviceTest::SetUp();
  }
};

// The five wrappers, and the error query inside two of them: each fault
// becomes the wrapper's error text and its failure line, the report names
// the fault and the function, and the next call of the same wrapper, with
// the fault gone, reaches the library as usual.
TEST_F(LowLvlFault, EveryGatewayCallTurnsFaultsIntoErrorTexts) {
  using Call = std::function<std::string(TLowLvl&, std::int32_t)>;
  const Call init = [](TLowLvl& b, std::int32_t) {
    std::int32_t h = 0;
    return b.InitInstance(h);
  };
  const Call request = [](TLowLvl& b, std::int32_t h) { return b.AuthRequest(h, Sale()); };
  const Call result = [](TLowLvl& b, std::int32_t h) { return b.GetAuthResult(h); };
  const Call receipt = [](TLowLvl& b, std::int32_t h) { return b.GetAuthReceipt(h); };
  const Call release = [](TLowLvl& b, std::int32_t h) {
    b.ReleaseInstance(h);
    return std::string();
  };
  struct Row {
    std::string config;
    Call call;
    std::string function, fault, failLine;
    bool returnsError = true;
  } rows[] = {
      {"fault.zxInitInstance = null_write", init, "zxInitInstance", kNullWriteFault,
       "ERR leave zxInitInstance() -> FAIL "},
      {"fault.zxAuthRequest = divide_by_zero", request, "zxAuthRequest", kDivisionFault,
       "ERR leave zxAuthRequest() -> FAIL "},
      {"fault.zxGetAuthResult = illegal_instruction", result, "zxGetAuthResult",
       kIllegalInstructionFault, "ERR zxGetAuthResult() -> FAIL "},
      {"fault.zxGetAuthReceipt = null_write", receipt, "zxGetAuthReceipt", kNullWriteFault,
       "ERR zxGetAuthReceipt() -> FAIL "},
      {"fault.zxReleaseInstance = null_write", release, "zxReleaseInstance", kNullWriteFault,
       "ERR zxReleaseInstance() -> FAIL ", false},
      {"fail.zxInitInstance = 1\nfault.zxGetLastError = divide_by_zero", init, "zxGetLastError",
       kDivisionFault, "ERR leave zxInitInstance() -> FAIL "},
      {"fail.zxAuthRequest = 2\nfault.zxGetErrorDescription = null_write", request,
       "zxGetErrorDescription", kNullWriteFault, "ERR leave zxAuthRequest() -> FAIL "},
  };
  const std::string program = platform::ProgramFilePath();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config);
    GatewaySession s("");
    s.gateway.Configure(row.config + "\n");
    const std::string error = row.call(*s.binding, s.handle);
    s.gateway.Configure("");
    EXPECT_EQ(row.call(*s.binding, s.handle), "");
    const Lines log = s.binding.LogLines();
    const auto failLine = std::find_if(log.begin(), log.end(), [&](const std::string& line) {
      return line.starts_with(row.failLine);
    });
    ASSERT_NE(failLine, log.end());
    const std::string text = failLine->substr(row.failLine.size());
    EXPECT_TRUE(Matches(text, "EXCEPTION: " + row.fault)) << text;
    if (row.returnsError) {
      EXPECT_EQ(error, text);
    }
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& line) { return line.starts_with("ERR"); }),
              1);

    const std::string header =
        "[EXC:tarnex::EGatewayFault:" + text.substr(11) + "] " + row.function + " EXCEPTION:";
    EXPECT_EQ(Reports().back(), header);
    const Lines entry = ReportLinesAfter(ReadFile(dir_.file("drv.stk")), header);
    ASSERT_GE(entry.size(), 4u);
    // The address where the binding raised it, in this program, then the
    // binding's callers.
    EXPECT_TRUE(Matches(entry[0].substr(0, entry[0].find('.')), "[0-9A-F]{8,}")) << entry[0];
    EXPECT_TRUE(entry[0].ends_with("." + program)) << entry[0];
    EXPECT_EQ(entry[1], "-------------------Start STACK------------------");
    EXPECT_EQ(entry.back(), "-------------------END STACK------------------");
  }
}

TEST_F(LowLvlFault, VersionQueryFaultLeavesTheBindingUsable) {
  SimGateway gateway("fault.zxGetVersion = null_write\n");
  Binding binding(gateway.Folder());
  EXPECT_TRUE(Matches(binding.CreateError(), "EXCEPTION: " + kNullWriteFault))
      << binding.CreateError();
  std::int32_t handle = 0;
  EXPECT_EQ(binding->InitInstance(handle), "");
  EXPECT_EQ(gateway.Calls().back(), "zxInitInstance " + gateway.ConfigPath());
}

// Through a driver instance: the sale fails with hard error 1 and the fault's
// text, the gateway instance is released, and the next sale of the same
// instance goes through, so nothing of the call was left locked.
TEST_F(LowLvlFault, FaultingSaleFailsAndTheInstanceGoesOn) {
  const SimGateway gateway("fault.zxAuthRequest = null_write\n");
  const std::shared_ptr<TUQVdevice> device = Create(1220, AuthInit(gateway.Folder()));
  ASSERT_TRUE(device->Initialized());
  std::string answer;
  EXPECT_EQ(device->Call(Tx("authorize", {Op("P1", "pay", "12.5")}), answer),
            TCallOutcome::Answered);
  EXPECT_TRUE(std::regex_search(
      answer, std::regex("hardErrorCode=\"1\" softErrorCode=\"0\" errorText=\"EXCEPTION: " +
                         kNullWriteFault + "\"")))
      << answer;
  EXPECT_EQ(gateway.Calls().back(), "zxReleaseInstance 1");

  gateway.Configure("");
  EXPECT_EQ(device->Call(Tx("authorize", {Op("P1", "pay", "12.5")}), answer),
            TCallOutcome::Answered);
  EXPECT_NE(answer.find("hardErrorCode=\"0\" softErrorCode=\"0\" errorText=\"\""),
            std::string::npos)
      << answer;
  EXPECT_EQ(gateway.Journal(), Lines{"1 1 1250 17"});
}

// One binding per configuration, each on a thread of its own, all at once:
// `calls` rounds of a sale and a result fetch. The error texts of each
// binding's calls, in order, are matched after the threads end: std::regex
// is not used from several threads at once (its locale cache would race).
struct SalesOnThreads {
  SalesOnThreads(const std::vector<std::string>& configs, int calls) : errors(configs.size()) {
    for (const std::string& config : configs) {
      sessions.push_back(std::make_unique<GatewaySession>(config));
    }
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < configs.size(); ++t) {
      threads.emplace_back([this, t, calls] {
        GatewaySession& s = *sessions[t];
        for (int k = 0; k < calls; ++k) {
          errors[t].push_back(s.binding->AuthRequest(s.handle, Sale()));
          errors[t].push_back(s.binding->GetAuthResult(s.handle));
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  // Every sale of binding t succeeded, and every result fetch's error text
  // passes `check`.
  void ExpectResults(std::size_t t, const std::function<void(const std::string&)>& check) const {
    SCOPED_TRACE("thread " + std::to_string(t));
    for (std::size_t k = 0; k < errors[t].size(); k += 2) {
      EXPECT_EQ(errors[t][k], "");
      check(errors[t][k + 1]);
    }
  }
  std::vector<std::unique_ptr<GatewaySession>> sessions;
  std::vector<Lines> errors;
};

// Bindings on threads of their own, half of them against a library that
// faults, side by side: each thread gets its own outcome every time.
TEST_F(LowLvlFault, FaultsOnManyThreadsConcurrency) {
  constexpr int kThreads = 6, kCalls = 25;
  std::vector<std::string> configs;
  for (int t = 0; t < kThreads; ++t) {
    configs.push_back(t % 2 ? "fault.zxGetAuthResult = null_write\n" : "");
  }
  const SalesOnThreads run(configs, kCalls);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(run.errors[t].size(), 2u * kCalls);
    run.ExpectResults(t, [t](const std::string& error) {
      if (t % 2) {
        EXPECT_TRUE(Matches(error, "EXCEPTION: " + kNullWriteFault)) << error;
      } else {
        EXPECT_EQ(error, "");
      }
    });
  }
  EXPECT_EQ(Reports().size(), static_cast<std::size_t>(kThreads / 2 * kCalls));
}

// A library that raises exceptions and handles them inside each of its
// calls: every call succeeds, as it would untrapped, and nothing is
// reported.
TEST_F(LowLvlFault, ExceptionsTheLibraryHandlesItselfLeaveItsCallsAlone) {
  GatewaySession s(
      "caught.zxGetVersion = delphi\ncaught.zxInitInstance = msvc\n"
      "caught.zxAuthRequest = delphi\ncaught.zxGetAuthResult = msvc\n"
      "caught.zxGetAuthReceipt = delphi\ncaught.zxReleaseInstance = msvc\n");
  EXPECT_EQ(s.binding->AuthRequest(s.handle, Sale()), "");
  EXPECT_EQ(s.binding->GetAuthResult(s.handle), "");
  EXPECT_EQ(s.binding->GetAuthReceipt(s.handle), "");
  s.binding->ReleaseInstance(s.handle);
  EXPECT_EQ(s.gateway.Calls().back(), "zxReleaseInstance 1");
  const Lines log = s.binding.LogLines();
  EXPECT_TRUE(std::none_of(log.begin(), log.end(),
                           [](const std::string& line) { return line.starts_with("ERR"); }));
  EXPECT_EQ(Reports(), Lines{});
}

// An exception the library lets out past a cleanup of its own: the cleanup
// has run by the time the call fails with the exception's text.
TEST_F(LowLvlFault, TheLibrarysCleanupRunsBeforeTheCallFails) {
  GatewaySession s("finally.zxAuthRequest = Terminal lost\n");
  EXPECT_EQ(s.binding->AuthRequest(s.handle, Sale()), "EXCEPTION: Terminal lost");
  const Lines calls = s.gateway.Calls();
  EXPECT_EQ(Lines(calls.end() - 2, calls.end()),
            (Lines{"zxAuthRequest 1 15 1 1 1250 17", "finally zxAuthRequest"}));
}

// Eight bindings at once, each against a library that handles its own
// exceptions, lets one out past its cleanup, or faults.
TEST_F(LowLvlFault, LibraryExceptionsAndFaultsOnEightThreadsConcurrency) {
  constexpr int kThreads = 8, kCalls = 20;
  const std::string kinds[] = {
      "caught.zxAuthRequest = delphi\ncaught.zxGetAuthResult = msvc\n",
      "caught.zxAuthRequest = msvc\ncaught.zxGetAuthResult = delphi\n",
      "finally.zxGetAuthResult = Terminal lost\n",
      "fault.zxGetAuthResult = null_write\n",
  };
  std::vector<std::string> configs;
  for (int t = 0; t < kThreads; ++t) configs.push_back(kinds[t % 4]);
  const SalesOnThreads run(configs, kCalls);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(run.errors[t].size(), 2u * kCalls);
    run.ExpectResults(t, [t](const std::string& error) {
      switch (t % 4) {
        case 2:
          EXPECT_EQ(error, "EXCEPTION: Terminal lost");
          break;
        case 3:
          EXPECT_TRUE(Matches(error, "EXCEPTION: " + kNullWriteFault)) << error;
          break;
        default:
          EXPECT_EQ(error, "");
      }
    });
    const Lines calls = run.sessions[t]->gateway.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "finally zxGetAuthResult"),
              t % 4 == 2 ? kCalls : 0);
  }
}

}  // namespace
}  // namespace tarnex::test
