/*
 * Drives one device instance directly through its Call method and checks how each kind of request
 * is answered, refused, dropped or passed on to a simulated terminal. A test builds the instance
 * with an AUTHINIT request naming the simulator's folder, sends it requests from a table, and
 * compares the outcome, the answer text and the stored OutXML. The simulator's journal tells
 * whether a request got as far as the terminal, while the driver log and the exception reports
 * tell what was recorded. These are shared across a test's cases, so loops either delete them,
 * compare with an earlier size or expect a running total.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/device_rig.h"
#include "driver/proto_rig.h"
#include "driver/uqvDevice.h"

namespace tarnex::test {
namespace {

// The expected texts below spell this number out as 1220, so the two have to change together.
constexpr std::int32_t kNumber = 1220;

// The answer of a request that ended before its dispatch set a task: the
// cleared answer object with the error.
std::string InitTaskAnswer(const std::string& text) {
  // This form has no orderId and holds an OPTIONS element, unlike the answers of TaskAnswer.
  // Comparing the whole text therefore also shows that no task or order from the request leaked
  // into the answer.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<AUTHTRANSACTIONRESULT task=\"init\" "
         "hardErrorCode=\"0\" softErrorCode=\"1\" errorText=\"" +
         text +
         "\" protocolVersion=\"-1\" dllVersion=\"\">\r\n\t<OPTIONS/>\r\n</AUTHTRANSACTIONRESULT>";
}

// An answer of a task other than init without operations or receipt.
std::string TaskAnswer(const std::string& task, int soft, const std::string& text,
                       const std::string& orderId = "") {
  // orderId is written when there is one, and for "done" even when it is empty: TaskAnswer("done",
  // 0, "") contains orderId="", while a closeShift answer without an order has no such attribute.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<AUTHTRANSACTIONRESULT task=\"" + task +
         "\" hardErrorCode=\"0\" softErrorCode=\"" + std::to_string(soft) + "\" errorText=\"" +
         text + "\"" + (orderId.empty() && task != "done" ? "" : " orderId=\"" + orderId + "\"") +
         ">\r\n\t<PRINTUNFISCAL/>\r\n</AUTHTRANSACTIONRESULT>";
}

const std::string kWrongCombination =
    "TerminalXMLCall wrong combination Task and TransactionStatus";
const std::string kNotInitialized = "TerminalXMLCall EXCEPTION: Driver instance is not initialized";

// Matches on the beginning of an entry, so one prefix can count the entries of different requests.
std::size_t CountEntries(const std::vector<std::string>& log, const std::string& start) {
  return static_cast<std::size_t>(std::count_if(
      log.begin(), log.end(), [&](const std::string& entry) { return entry.starts_with(start); }));
}

// The last field is the complete answer in two of the tests, but in CombinationsThatPassTheCheck
// it is the journal entry the request must leave.
struct CallCase {
  const char* name;
  std::string request;
  std::string answer;
};

// Requests that never reach the terminal, answered by the dispatch itself.
TEST_F(DeviceTest, RequestsAnsweredWithoutTheTerminal) {
  const SimGateway gateway;
  std::shared_ptr<TUQVdevice> device = Create(kNumber, AuthInit(gateway.Folder()));
  ASSERT_TRUE(device->Initialized());
  // Amounts are counted in hundredths, as 12.5 becoming 1250 in the journal shows. This value
  // times 100 is 9223372036854775900, just above the signed 64-bit maximum of 9223372036854775807;
  // one less, 92233720368547758, would still fit.
  const std::string overflow = "92233720368547759";
  // The point of failure decides the form of the answer. A bad root, task or amount fails before a
  // task is set and reads as "init", even when the request said authorize. A bad status is found
  // later, so that answer has its own task, the order and soft code 2. One unsuitable operation is
  // enough to refuse the request, as the confirmed discount beside a valid payment shows.
  const CallCase cases[] = {
      {"second AUTHINIT", AuthInit(gateway.Folder()),
       InitTaskAnswer("Tried to ReInitialisation driver instance number 1220")},
      {"PING", "<PING/>", InitTaskAnswer("TerminalXMLCall unknow input xml data type: PING")},
      {"name kept as written", "<pIng/>",
       InitTaskAnswer("TerminalXMLCall unknow input xml data type: pIng")},
      {"empty text", "", InitTaskAnswer("TerminalXMLCall EXCEPTION: Error: no root element")},
      {"bad task", Tx("sell", {Op("P1", "pay", "12.5")}),
       InitTaskAnswer(
           "TerminalXMLCall input xml parse error: task - attribute have unknow value : sell")},
      {"amount overflows", Tx("authorize", {Op("P1", "pay", overflow)}),
       InitTaskAnswer("TerminalXMLCall EXCEPTION: Integer overflow")},
      {"authorize authorized", Tx("authorize", {Op("P1", "pay", "12.5", "authorized")}),
       TaskAnswer("authorize", 2, kWrongCombination, "B-17")},
      {"authorize, second confirmed",
       Tx("authorize", {Op("P1", "pay", "12.5"), Op("D1", "discount", "1", "confirmed")}),
       TaskAnswer("authorize", 2, kWrongCombination, "B-17")},
      {"void canceled", Tx("void", {Op("P1", "pay", "12.5", "canceled")}),
       TaskAnswer("void", 2, kWrongCombination, "B-17")},
      {"void noTransaction", Tx("void", {Op("P1", "pay", "12.5", "noTransaction")}),
       TaskAnswer("void", 2, kWrongCombination, "B-17")},
      {"void voided", Tx("void", {Op("P1", "pay", "12.5", "voided")}),
       TaskAnswer("void", 2, kWrongCombination, "B-17")},
      {"unknown menu", "<MENUOPERATION parameter=\"9\"/>",
       TaskAnswer("menuOperation", 1, "Unknown menu: 9")},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting text makes a Call that returns Answered without writing an answer visible.
    std::string answer = "unchanged";
    EXPECT_EQ(device->Call(c.request, answer), TCallOutcome::Answered);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(device->OutXML(), c.answer);
  }
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{});
  // The instance is released before its log is read.
  device.reset();

  const std::vector<std::string> log = LogLines(kNumber);
  // Each request leaves one incoming and one outgoing entry, including the empty text that cannot
  // be parsed. The AUTHINIT given to Create is not counted among them.
  EXPECT_EQ(CountEntries(log, "EXP TerminalXMLCall InXML:\r\n"), std::size(cases));
  EXPECT_EQ(CountEntries(log, "EXP TerminalXMLCall OutXML:\r\n"), std::size(cases));
  // Just the two cases that raise an exception are reported, in table order; a refusal by the
  // dispatch leaves no report.
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{
                "[EXC:tarnex::EXmlParseError:Error: no root element] TerminalXMLCall EXCEPTION:",
                "[EXC:tarnex::EIntOverflow:Integer overflow] TerminalXMLCall EXCEPTION:"}));
}

// The check of task against status lets these through to the protocol
// object, which asks the terminal.
TEST_F(DeviceTest, CombinationsThatPassTheCheck) {
  const SimGateway gateway;
  const std::shared_ptr<TUQVdevice> device = Create(kNumber, AuthInit(gateway.Folder()));
  // The third number of a journal entry is the amount in hundredths, so 12.5 gives 1250 and 3
  // gives 300. The second differs between authorize and void, which shows that the task selected
  // the operation.
  const CallCase cases[] = {
      {"authorize created", Tx("authorize", {Op("P1", "pay", "12.5")}), "1 1 1250 17"},
      {"void created", Tx("void", {Op("P1", "pay", "12.5", "created", "123456789012")}),
       "1 27 1250 17"},
      {"void authorized", Tx("void", {Op("P1", "pay", "3", "authorized", "123456789012")}),
       "1 27 300 17"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer;
    EXPECT_EQ(device->Call(c.request, answer), TCallOutcome::Answered);
    EXPECT_NE(answer.find("softErrorCode=\"0\" errorText=\"\" orderId=\"B-17\""), std::string::npos)
        << answer;
    // Stops the test before back() is called on an empty journal.
    ASSERT_FALSE(gateway.Journal().empty());
    EXPECT_EQ(gateway.Journal().back(), c.answer);
  }
  // confirm needs no terminal; no status fails its check.
  std::string answer;
  EXPECT_EQ(device->Call(Tx("confirm", {Op("P1", "pay", "12.5", "voided")}), answer),
            TCallOutcome::Answered);
  EXPECT_EQ(answer.find(kWrongCombination), std::string::npos) << answer;
  // Still one entry per table row, so the confirm request added none.
  EXPECT_EQ(gateway.Journal().size(), std::size(cases));
}

struct ServiceCase {
  const char* name;
  std::string request;
  std::string task;
  std::string journal;  // the terminal operation asked for
};

// The service requests reach the terminal through the protocol object, each
// under its own task.
TEST_F(DeviceTest, ServiceRequestsReachTheTerminal) {
  const SimGateway gateway;
  const std::shared_ptr<TUQVdevice> device = Create(kNumber, AuthInit(gateway.Folder()));
  // Root names are matched without regard to case, and the menu parameter selects the terminal
  // operation: 1 asks for 5 and 2 asks for 35.
  const ServiceCase cases[] = {
      {"close shift", "<AUTHCLOSESHIFT terminalId=\"T-9\"/>", "closeShift", "1 4 0 0"},
      {"close shift in lower case", "<authcloseshift/>", "closeShift", "1 4 0 0"},
      {"work key", "<MENUOPERATION parameter=\"1\"/>", "menuOperation", "1 5 0 0"},
      {"menu in mixed case", "<MenuOperation parameter=\"2\"/>", "menuOperation", "1 35 0 0"},
  };
  for (const ServiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer;
    EXPECT_EQ(device->Call(c.request, answer), TCallOutcome::Answered);
    EXPECT_TRUE(Has(answer, "<AUTHTRANSACTIONRESULT task=\"" + c.task +
                                "\" hardErrorCode=\"0\" softErrorCode=\"0\" errorText=\"\""))
        << answer;
    ASSERT_FALSE(gateway.Journal().empty());
    EXPECT_EQ(gateway.Journal().back(), c.journal);
  }
  EXPECT_EQ(gateway.Journal().size(), std::size(cases));
}

struct CallerCase {
  const char* name;
  bool waited;
  int clientWaiting;  // -1: no callback; else what the callback says
  bool runs;
};

// Only a request that has already waited for its instance is asked whether
// its client still waits; it is dropped, unseen by the terminal, when not.
TEST_F(DeviceTest, ARequestThatWaitedRunsOnlyWhileItsClientWaits) {
  // The first row has a callback that would say no, yet the request runs because it never waited.
  // The last shows that a missing callback does not count as a departed client.
  const CallerCase cases[] = {
      {"not waited, client gone", false, 0, true},
      {"waited, client gone", true, 0, false},
      {"waited, client there", true, 1, true},
      {"waited, no callback", true, -1, true},
  };
  const SimGateway gateway;
  const std::string sale = Tx("authorize", {Op("P1", "pay", "12.5")});
  for (const CallerCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogFile(kNumber));
    // The gateway outlives the cases and its journal keeps growing, so each case is measured from
    // here.
    const std::size_t before = gateway.Journal().size();
    {
      const std::shared_ptr<TUQVdevice> device = Create(kNumber, AuthInit(gateway.Folder()));
      // A dropped request must leave this earlier answer in OutXML.
      const std::string initAnswer = device->OutXML();
      int asked = 0;
      std::function<bool()> clientWaiting;
      // For -1 the function object stays empty, which is how Call is told that there is no
      // callback.
      if (c.clientWaiting >= 0) {
        clientWaiting = [&] {
          ++asked;
          return c.clientWaiting == 1;
        };
      }
      std::string answer = "unchanged";
      EXPECT_EQ(device->Call(sale, answer, clientWaiting, c.waited),
                c.runs ? TCallOutcome::Answered : TCallOutcome::Dropped);
      // Asked exactly once, and not at all when the request had not waited.
      EXPECT_EQ(asked, c.waited && c.clientWaiting >= 0 ? 1 : 0);
      EXPECT_EQ(gateway.Journal().size(), before + (c.runs ? 1 : 0));
      if (c.runs) {
        EXPECT_TRUE(Has(answer, "softErrorCode=\"0\" errorText=\"\" orderId=\"B-17\"")) << answer;
      } else {
        EXPECT_EQ(answer, "unchanged");
        EXPECT_EQ(device->OutXML(), initAnswer);
      }
    }
    const std::vector<std::string> log = LogLines(kNumber);
    EXPECT_EQ(CountEntries(log, "EXP TerminalXMLCall InXML:"), c.runs ? 1u : 0u);
    // The dropped entry carries the request's text, so the log still shows which sale was not run.
    EXPECT_EQ(
        CountEntries(log, "ERR TerminalXMLCall dropped, the client has gone; InXML:\r\n" + sale),
        c.runs ? 0u : 1u);
  }
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// AUTHDONE in any case of its letters ends the instance; a later call finds
// it ended and does nothing.
TEST_F(DeviceTest, AuthDoneEndsTheInstance) {
  const SimGateway gateway;
  for (const char* root : {"AUTHDONE", "authdone", "AuthDone"}) {
    SCOPED_TRACE(root);
    std::filesystem::remove(LogFile(kNumber));
    std::shared_ptr<TUQVdevice> device = Create(kNumber, AuthInit(gateway.Folder()));
    const std::string done = TaskAnswer("done", 0, "");
    std::string answer;
    EXPECT_EQ(device->Call("<" + std::string(root) + "/>", answer), TCallOutcome::Done);
    EXPECT_EQ(answer, done);

    std::string later = "unchanged";
    // Ended leaves both the caller's string and the stored answer alone, so OutXML still holds the
    // AUTHDONE answer.
    EXPECT_EQ(device->Call("<PING/>", later), TCallOutcome::Ended);
    EXPECT_EQ(later, "unchanged");
    EXPECT_EQ(device->OutXML(), done);
    device.reset();

    const std::vector<std::string> log = LogLines(kNumber);
    // Guards the end() - 2 below.
    ASSERT_GE(log.size(), 2u);
    // These being the last two entries also proves that the PING sent after the end was not
    // logged.
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"EXP TerminalXMLCall OutXML:\r\n" + done + "\r\n",
                                        "EXP UQV stop driver"}));
  }
}

// An instance whose initialisation did not complete fails the requests that
// need the protocol object, and still answers the others.
TEST_F(DeviceTest, UninitialisedInstanceFailsWhatNeedsTheProtocol) {
  const SimGateway gateway;
  // The status check comes before the protocol object is needed: a confirmed payment gets soft
  // code 2 here too, while a valid one passes the check and fails with 1. A second AUTHINIT is
  // refused even though the first did not complete, so such an instance cannot be initialised
  // again.
  const CallCase cases[] = {
      {"close shift", "<AUTHCLOSESHIFT terminalId=\"7\"/>",
       TaskAnswer("closeShift", 1, kNotInitialized)},
      {"menu", "<MENUOPERATION parameter=\"0\"/>", TaskAnswer("menuOperation", 1, kNotInitialized)},
      {"transaction", Tx("authorize", {Op("P1", "pay", "12.5")}),
       TaskAnswer("authorize", 1, kNotInitialized, "B-17")},
      {"failed check", Tx("authorize", {Op("P1", "pay", "12.5", "confirmed")}),
       TaskAnswer("authorize", 2, kWrongCombination, "B-17")},
      {"AUTHINIT", "<AUTHINIT/>",
       InitTaskAnswer("Tried to ReInitialisation driver instance number 1220")},
  };
  // Without settings (a log of its own), and without a log at all.
  const std::string firsts[] = {
      "<AUTHINIT/>",
      AuthInit(gateway.Folder(), "<LogRotateSize>4000</LogRotateSize>"),
  };
  for (const std::string& first : firsts) {
    SCOPED_TRACE(first);
    // Clears the reports of the previous round; otherwise the count of three below would include
    // them.
    std::filesystem::remove(dir_.file("drv.stk"));
    const std::shared_ptr<TUQVdevice> device = Create(kNumber, first);
    ASSERT_FALSE(device->Initialized());
    for (const CallCase& c : cases) {
      SCOPED_TRACE(c.name);
      std::string answer;
      EXPECT_EQ(device->Call(c.request, answer), TCallOutcome::Answered);
      EXPECT_EQ(answer, c.answer);
    }
    std::string answer;
    // AUTHDONE needs no protocol object, so a half-made instance can still be ended normally.
    EXPECT_EQ(device->Call("<AUTHDONE/>", answer), TCallOutcome::Done);
    EXPECT_EQ(answer, TaskAnswer("done", 0, ""));
    const std::string report =
        "[EXC:tarnex::ENotInitialized:Driver instance is not initialized] TerminalXMLCall "
        "EXCEPTION:";
    const std::vector<std::string> reports = Reports();
    // One each for close shift, menu and the valid transaction. Counting this text alone, instead
    // of comparing the full list, leaves room for other reports.
    EXPECT_EQ(std::count(reports.begin(), reports.end(), report), 3);
  }
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnex::test
