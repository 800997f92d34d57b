#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/trapped_call.h"
#include "driver/device_rig.h"
#include "driver/proto_rig.h"
#include "driver/uProto.h"

namespace tarnex::test {
namespace {

// Waits until the simulator holds a request at the terminal (its journal
// has the request and it waits for the gate file), at most ten seconds.
bool WaitForRequest(const SimGateway& gateway) {
  for (int i = 0; i < 10000; ++i) {
    if (!gateway.Journal().empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

struct AbortCase {
  const char* name;
  std::string reply;
  int softAfter;
  std::string textAfter;
};

// The abort records success at once, while the terminal still works on the
// request; what the running call records afterwards replaces it.
TEST(ProtoConcurrency, AbortRecordsSuccessWhileTheCallRuns) {
  const AbortCase cases[] = {
      {"declined afterwards", "reply = 1 \"Declined\"\n", 1, "Declined"},
      {"approved afterwards", "reply = 0 \"Approved\"\n", 0, ""},
  };
  for (const AbortCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProtoRig rig({.sim = "gate = gate.txt\n" + c.reply});
    std::string answer;
    std::thread call([&] { answer = rig.Transaction(Tx("authorize", {Op("P1", "pay", "12.5")})); });
    const bool atTerminal = WaitForRequest(rig.Gateway());
    EXPECT_TRUE(atTerminal);
    rig.Proto().Abortation();
    const TAuthTransactionResult::TErrorState during = rig.Answer().Error();
    WriteFile(rig.Gateway().Folder() + "gate.txt", "");
    call.join();

    EXPECT_EQ(during.FHardErrorCode, 0);
    EXPECT_EQ(during.FSoftErrorCode, 0);
    EXPECT_EQ(during.FErrorText, "");
    EXPECT_EQ(rig.Gateway().Journal(), std::vector<std::string>{"1 1 1250 17"});
    const TAuthTransactionResult::TErrorState after = rig.Answer().Error();
    EXPECT_EQ(after.FSoftErrorCode, c.softAfter);
    EXPECT_EQ(after.FErrorText, c.textAfter);
    EXPECT_NE(answer.find("softErrorCode=\"" + std::to_string(c.softAfter) + "\""),
              std::string::npos);
  }
}

struct FailedSaleCase {
  const char* name;
  std::string sim;
  std::string failure;  // the answer's codes and the start of its text
  int rounds;
  bool faults;
};

// Aborts that land at every moment of sales that fail, also between the
// failure and the end of the call: each answer carries its sale's failure
// and no operation, however the two threads meet. Reports go to the
// fixture's folder.
TEST_F(DeviceTest, AbortsNeverTurnAFailedSaleIntoSuccessConcurrency) {
  const FailedSaleCase cases[] = {
      {"declined", "reply = 5 \"Declined\"\n",
       "hardErrorCode=\"0\" softErrorCode=\"5\" errorText=\"Declined\"", 500, false},
      {"no gateway instance", "fail.zxInitInstance = 7 No terminal\n",
       "hardErrorCode=\"1\" softErrorCode=\"0\" errorText=\"7 (No terminal)\"", 500, false},
      {"faulted request", "fault.zxAuthRequest = null_write\n",
       "hardErrorCode=\"1\" softErrorCode=\"0\" errorText=\"EXCEPTION: ", 100, true},
  };
  const std::string sale = Tx("authorize", {Op("P1", "pay", "12.5")});
  for (const FailedSaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.faults && SanitizerKeepsFaultSignals()) continue;
    ProtoRig rig({.sim = c.sim});
    std::atomic<bool> calling = true;
    std::atomic<int> aborts = 0;
    std::thread abort([&] {
      while (calling) {
        rig.Proto().Abortation();
        ++aborts;
      }
    });
    int wrong = 0;
    std::string firstWrong;
    for (int round = 0; round < c.rounds; ++round) {
      const std::string answer = rig.Transaction(sale);
      if (!Has(answer, "task=\"authorize\" " + c.failure) || Has(answer, "AUTHOPERATION")) {
        if (wrong++ == 0) firstWrong = answer;
      }
    }
    calling = false;
    abort.join();
    EXPECT_EQ(wrong, 0) << firstWrong;
    EXPECT_GT(aborts, 0);
  }
}

}  // namespace
}  // namespace tarnex::test
