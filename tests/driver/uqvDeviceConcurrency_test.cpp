#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "driver/device_rig.h"
#include "driver/proto_rig.h"
#include "driver/uqvDevice.h"
#include "driver/uqvExport.h"

namespace tarnex::test {
namespace {

constexpr std::int32_t kNumber = 1220;

// Lets a number of threads go at once. Not std::latch: without futexes
// (MinGW) libstdc++ 12 waits for one in a shared pool of condition
// variables that can lose the last wake-up, and the test then hangs.
class StartLine {
 public:
  explicit StartLine(int threads) : waiting_(threads) {}

  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(lock_);
    if (--waiting_ == 0) {
      all_.notify_all();
      return;
    }
    all_.wait(lock, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex lock_;
  std::condition_variable all_;
  int waiting_;  // guarded by lock_
};

// The position of the entry in the log; the log's size when it is absent.
std::size_t Find(const std::vector<std::string>& log, const std::string& entry,
                 std::size_t from = 0) {
  return static_cast<std::size_t>(std::find(log.begin() + from, log.end(), entry) - log.begin());
}

class DeviceConcurrency : public DeviceTest {
 protected:
  // Runs `request` on another thread while the simulator holds it at the
  // terminal; `during` runs once it is there. The answer of the request.
  template <typename During>
  std::string WhileAtTheTerminal(const SimGateway& gateway, const std::string& request,
                                 During during) {
    const std::size_t before = gateway.Journal().size();
    std::string answer;
    std::thread call([&] { answer = TerminalXMLCall(kNumber, request); });
    EXPECT_TRUE(WaitUntil([&] { return gateway.Journal().size() > before; }));
    during();
    WriteFile(gateway.Folder() + "gate.txt", "");
    call.join();
    std::filesystem::remove(gateway.Folder() + "gate.txt");
    return answer;
  }
};

struct AbortCase {
  const char* name;
  std::string reply;
  bool sameText;
  std::string abortLine;
  std::string outcome;  // of the sale
};

// An abort while a sale is at the terminal: with the running text it records
// success, which the sale's own outcome then replaces; with a text that
// differs in the case of one letter it does nothing.
TEST_F(DeviceConcurrency, AbortWhileASaleIsAtTheTerminal) {
  const AbortCase cases[] = {
      {"same text, declined", "reply = 5 \"Declined\"\n", true, "EXP TerminalXMLAbort } done",
       "softErrorCode=\"5\" errorText=\"Declined\""},
      {"same text, approved", "", true, "EXP TerminalXMLAbort } done",
       "softErrorCode=\"0\" errorText=\"\""},
      {"other case", "", false, "ERR TerminalXMLAbort }  error: not is same xml",
       "softErrorCode=\"0\" errorText=\"\""},
  };
  for (const AbortCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogFile(kNumber));
    const SimGateway gateway("gate = gate.txt\n" + c.reply);
    (void)TerminalXMLCall(kNumber, AuthInit(gateway.Folder()));
    const std::string sale = Tx("authorize", {Op("P1", "pay", "12.5")});
    std::string abort = sale;
    if (!c.sameText) abort.replace(abort.find("orderId"), 1, "O");
    const std::string answer =
        WhileAtTheTerminal(gateway, sale, [&] { TerminalXMLAbort(kNumber, abort); });
    EXPECT_TRUE(Has(answer, "task=\"authorize\" hardErrorCode=\"0\" " + c.outcome)) << answer;
    EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>"), kDone));

    const std::vector<std::string> log = LogLines(kNumber);
    const std::size_t in = Find(log, "EXP TerminalXMLCall InXML:\r\n" + sale);
    const std::size_t begin = Find(log, "EXP TerminalXMLAbort { begin\r\n" + abort, in);
    const std::size_t line = Find(log, c.abortLine, begin);
    const std::size_t out = Find(log, "EXP TerminalXMLCall OutXML:\r\n" + answer + "\r\n", line);
    EXPECT_LT(in, begin);
    EXPECT_EQ(line, begin + 1);
    EXPECT_LT(out, log.size());
  }
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// The host's road for the race above at the protocol: one thread posts
// sales that fail, another posts their aborts; no answer reads as success.
TEST_F(DeviceConcurrency, AbortsPostedAgainstFailingSales) {
  const std::pair<std::string, std::string> cases[] = {
      {"reply = 5 \"Declined\"\n",
       "hardErrorCode=\"0\" softErrorCode=\"5\" errorText=\"Declined\""},
      {"fail.zxInitInstance = 7 No terminal\n",
       "hardErrorCode=\"1\" softErrorCode=\"0\" errorText=\"7 (No terminal)\""},
  };
  const std::string sale = Tx("authorize", {Op("P1", "pay", "12.5")});
  for (const auto& [sim, failure] : cases) {
    SCOPED_TRACE(sim);
    const SimGateway gateway(sim);
    (void)TerminalXMLCall(kNumber, AuthInit(gateway.Folder()));
    std::atomic<bool> calling = true;
    std::thread abort([&] {
      while (calling) {
        TerminalXMLAbort(kNumber, sale);
        std::this_thread::yield();
      }
    });
    int wrong = 0;
    std::string firstWrong;
    for (int round = 0; round < 300; ++round) {
      const std::string answer = TerminalXMLCall(kNumber, sale);
      if (!Has(answer, "task=\"authorize\" " + failure) || Has(answer, "AUTHOPERATION")) {
        if (wrong++ == 0) firstWrong = answer;
      }
    }
    calling = false;
    abort.join();
    EXPECT_EQ(wrong, 0) << firstWrong;
    EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>"), kDone));
    const std::vector<std::string> log = LogLines(kNumber);
    EXPECT_LT(Find(log, "EXP TerminalXMLAbort } done"), log.size());
    std::filesystem::remove(LogFile(kNumber));
  }
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(DeviceConcurrency, AbortWhileIdleChangesNothing) {
  const SimGateway gateway;
  const std::string init = TerminalXMLCall(kNumber, AuthInit(gateway.Folder()));
  const std::string ping = TerminalXMLCall(kNumber, "<PING/>");
  TerminalXMLAbort(kNumber, "<PING/>");
  EXPECT_EQ(FindInstance(kNumber)->OutXML(), ping);
  EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>"), kDone));

  const std::vector<std::string> log = LogLines(kNumber);
  const std::size_t begin = Find(log, "EXP TerminalXMLAbort { begin\r\n<PING/>");
  ASSERT_LT(begin + 1, log.size());
  EXPECT_EQ(log[begin + 1], "ERR TerminalXMLAbort } error: not is runs");
}

// A call that waited for the lock while AUTHDONE ended the instance, and an
// abort that holds the ended instance, touch nothing of it; the number's
// next request makes a fresh instance.
TEST_F(DeviceConcurrency, CallsThatWaitedWhileAuthDoneEndedTheInstance) {
  const SimGateway gateway("gate = gate.txt\n");
  (void)TerminalXMLCall(kNumber, AuthInit(gateway.Folder()));
  const std::shared_ptr<TUQVdevice> held = FindInstance(kNumber);
  std::string done;
  std::string reinit;
  std::thread doneCall;
  std::thread initCall;
  const std::string sale =
      WhileAtTheTerminal(gateway, Tx("authorize", {Op("P1", "pay", "1")}), [&] {
        doneCall = std::thread([&] { done = TerminalXMLCall(kNumber, "<AUTHDONE/>"); });
        initCall =
            std::thread([&] { reinit = TerminalXMLCall(kNumber, AuthInit(gateway.Folder())); });
      });
  doneCall.join();
  initCall.join();
  EXPECT_TRUE(Has(sale, "softErrorCode=\"0\"")) << sale;
  EXPECT_TRUE(Has(done, kDone)) << done;
  // Either the AUTHINIT ran before the AUTHDONE on the old instance, or it
  // found that instance ended and made a new one.
  const bool refused = Has(reinit, "Tried to ReInitialisation driver instance number 1220");
  EXPECT_EQ(AnyInstance(), !refused) << reinit;
  if (!refused) {
    EXPECT_TRUE(Has(reinit, "task=\"init\" hardErrorCode=\"0\" softErrorCode=\"0\"")) << reinit;
  }
  EXPECT_NE(FindInstance(kNumber), held);

  std::string answer = "unchanged";
  EXPECT_EQ(held->Call("<PING/>", answer), TCallOutcome::Ended);
  EXPECT_EQ(answer, "unchanged");
  held->Abort("<PING/>");
  if (!refused) {
    EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>"), kDone));
  }
  EXPECT_FALSE(AnyInstance());
  const std::string fresh = TerminalXMLCall(kNumber, "<PING/>");
  EXPECT_TRUE(Has(fresh, "On initialisation must be AUTHINIT xml block")) << fresh;
  EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>"), kDone));
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

struct QueuedCase {
  const char* name;
  bool clientStays;
};

// A sale that waits for the instance behind one held at the terminal is
// asked, once its turn comes, whether its client still waits: when the
// client has gone meanwhile the sale never reaches the gateway and is
// logged as dropped, while the sale held at the terminal completes.
TEST_F(DeviceConcurrency, AQueuedSaleWhoseClientHasGoneIsNotRun) {
  const QueuedCase cases[] = {{"client gone", false}, {"client stays", true}};
  for (const QueuedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogFile(kNumber));
    const SimGateway gateway("gate = gate.txt\n");
    (void)TerminalXMLCall(kNumber, AuthInit(gateway.Folder()));
    const std::shared_ptr<TUQVdevice> instance = FindInstance(kNumber);
    const std::string first = Tx("authorize", {Op("P1", "pay", "12.5")});
    const std::string second = Tx("authorize", {Op("P2", "pay", "3")});
    std::atomic<int> freeAsked = 0;
    std::atomic<int> secondAsked = 0;
    std::atomic<bool> secondWaiting = true;
    std::string firstAnswer;
    std::string secondAnswer = "none";
    std::thread held([&] { firstAnswer = TerminalXMLCall(kNumber, first); });
    EXPECT_TRUE(WaitUntil([&] { return gateway.Journal().size() == 1; }));
    std::thread queued([&] {
      secondAnswer = TerminalXMLCall(kNumber, second, [&] {
        ++secondAsked;
        return secondWaiting.load();
      });
    });
    EXPECT_TRUE(WaitUntil([&] { return instance->WaitingCalls() == 1; }));
    secondWaiting = c.clientStays;
    WriteFile(gateway.Folder() + "gate.txt", "");
    held.join();
    queued.join();
    // A dropped sale leaves the last answer as it was.
    EXPECT_EQ(instance->OutXML(), c.clientStays ? secondAnswer : firstAnswer);
    // A request that finds the instance free runs without being asked.
    EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<PING/>",
                                    [&] {
                                      ++freeAsked;
                                      return false;
                                    }),
                    "unknow input xml data type: PING"));
    EXPECT_TRUE(Has(firstAnswer, "task=\"authorize\" hardErrorCode=\"0\" softErrorCode=\"0\""))
        << firstAnswer;
    EXPECT_EQ(freeAsked, 0);
    EXPECT_EQ(secondAsked, 1);
    const std::vector<std::string> journal = gateway.Journal();
    EXPECT_EQ(journal.size(), c.clientStays ? 2u : 1u);
    EXPECT_TRUE(Has(journal.at(0), " 1250 ")) << journal.at(0);
    if (c.clientStays) {
      EXPECT_TRUE(Has(secondAnswer, "task=\"authorize\" hardErrorCode=\"0\" softErrorCode=\"0\""))
          << secondAnswer;
    } else {
      EXPECT_EQ(secondAnswer, "");
    }
    EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>"), kDone));

    const std::vector<std::string> log = LogLines(kNumber);
    const std::size_t firstOut =
        Find(log, "EXP TerminalXMLCall OutXML:\r\n" + firstAnswer + "\r\n");
    const std::size_t dropped =
        Find(log, "ERR TerminalXMLCall dropped, the client has gone; InXML:\r\n" + second);
    const std::size_t secondIn = Find(log, "EXP TerminalXMLCall InXML:\r\n" + second);
    EXPECT_LT(firstOut, log.size());
    if (c.clientStays) {
      EXPECT_EQ(dropped, log.size());
      EXPECT_LT(firstOut, secondIn);
      EXPECT_LT(secondIn, log.size());
    } else {
      EXPECT_EQ(dropped, firstOut + 1);
      EXPECT_EQ(secondIn, log.size());
    }
  }
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// Two first requests of one number at once make one instance.
TEST_F(DeviceConcurrency, TwoFirstRequestsAtOnceMakeOneInstance) {
  const SimGateway gateway;
  for (std::int32_t number = kNumber; number < kNumber + 5; ++number) {
    SCOPED_TRACE(number);
    StartLine start(2);
    std::string answers[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::thread([&, i] {
        start.ArriveAndWait();
        answers[i] = TerminalXMLCall(number, AuthInit(gateway.Folder()));
      });
    }
    for (std::thread& thread : threads) thread.join();
    const int created = std::count_if(std::begin(answers), std::end(answers), [](const auto& a) {
      return Has(a, "task=\"init\" hardErrorCode=\"0\" softErrorCode=\"0\"");
    });
    const int refused = std::count_if(std::begin(answers), std::end(answers), [&](const auto& a) {
      return Has(a, "Tried to ReInitialisation driver instance number " + std::to_string(number));
    });
    EXPECT_EQ(created, 1) << answers[0] << "\n" << answers[1];
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(Has(TerminalXMLCall(number, "<AUTHDONE/>"), kDone));
    EXPECT_EQ(FindInstance(number), nullptr);

    const std::vector<std::string> log = LogLines(number);
    EXPECT_EQ(
        std::count_if(log.begin(), log.end(),
                      [](const std::string& entry) { return entry.starts_with("ALW ====="); }),
        1);
  }
  EXPECT_FALSE(AnyInstance());
}

// An abort that races AUTHDONE either reaches the instance (and the AUTHDONE
// answer stays done) or finds it gone; nothing fails either way.
TEST_F(DeviceConcurrency, AbortRacingAuthDone) {
  const SimGateway gateway;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    (void)TerminalXMLCall(kNumber, AuthInit(gateway.Folder()));
    StartLine start(2);
    std::string done;
    std::thread call([&] {
      start.ArriveAndWait();
      done = TerminalXMLCall(kNumber, "<AUTHDONE/>");
    });
    std::thread abort([&] {
      start.ArriveAndWait();
      TerminalXMLAbort(kNumber, "<AUTHDONE/>");
    });
    call.join();
    abort.join();
    EXPECT_TRUE(Has(done, kDone)) << done;
    EXPECT_FALSE(AnyInstance());
  }
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnex::test
