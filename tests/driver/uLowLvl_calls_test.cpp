// The five wrappers of the gateway binding against the simulator through
// the real loader: request texts as the gateway receives them, reply
// parsing, result fields, the receipt's code page, handles, failures and
// the exception trap.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/gateway_fault_texts.h"
#include "common/sim_gateway.h"
#include "common/test_util.h"
#include "driver/binding_fixture.h"

namespace tarnex {
namespace {

using test::Binding;
using test::GatewaySession;
using test::SimGateway;
using Lines = std::vector<std::string>;

// Creating a binding logs these first. The number in brackets packs the four parts, two digits
// each after the main one: 3 01 02 00 gives 3010200.
constexpr const char* kVersionLines[] = {
    "ALW zorbixssl.dll version numbers[Main 3, Release 1, Build[Error 2, Change 0]] (3010200)",
    "ALW zorbixssl.dll version description Zorbix gateway simulator"};

// The log lines after the two version lines of creation.
Lines CallLines(Binding& binding) {
  // This destroys the binding's TLowLvl and its log, so no wrapper may be called afterwards; the
  // gateway's journal and trace can still be read.
  Lines lines = binding.LogLines();
  EXPECT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], kVersionLines[0]);
  // Indexes into the result count from here: after a GatewaySession, 0 and 1 are the enter and
  // leave lines of zxInitInstance.
  lines.erase(lines.begin(), lines.begin() + 2);
  return lines;
}

// The defaults stand for a request without RRN and guests; both parts are then left out of the
// text sent to the gateway.
TRequest Request(TTerminalOperation op, std::int64_t amount, std::int32_t number,
                 const std::string& rrn = "", std::int32_t guests = 0) {
  TRequest r;
  r.Operation = op;
  r.Amount = amount;
  r.TransactionNumber = number;
  r.RRN = rrn;
  r.GuestCount = guests;
  return r;
}

// One whole sale through the five wrappers, checked from three sides: the values the binding gives
// back, its log, and the simulator's own call trace.
TEST(LowLvl, SaleLogsEveryCall) {
  // A setting takes one line, so the receipt's line breaks are written as escapes, and the real
  // line feed at the end closes the setting.
  GatewaySession s("result = a,b\nreceipt = ЧЕК\\r\\nИТОГ 12.50\\r\\n\n");
  // These are references into the session, bound by position: they follow the order in which
  // GatewaySession declares its members.
  auto& [gateway, binding, handle] = s;
  EXPECT_EQ(binding->AuthRequest(handle, Request(TTerminalOperation::Sale, 1250, 17)), "");
  EXPECT_EQ(binding->ExitCode(), 0);
  EXPECT_EQ(binding->ExitMessage(), "Approved");
  EXPECT_EQ(binding->GetAuthResult(handle), "");
  EXPECT_EQ(binding->AuthResult(), "a,b");
  EXPECT_EQ(binding->GetAuthReceipt(handle), "");
  EXPECT_EQ(binding->Receipt(), "ЧЕК\r\nИТОГ 12.50\r\n");
  binding->ReleaseInstance(handle);
  // The receipt's last CR LF leaves an empty line in the file, which ReadLogLines joins back on,
  // so that entry ends with CR LF again.
  EXPECT_EQ(CallLines(binding), (Lines{
                                    "SER enter zxInitInstance(" + gateway.ConfigPath() + ")",
                                    "SER leave zxInitInstance() -> 0x00000001",
                                    "SER enter zxAuthRequest(оплата) -> 1 1 1250 17",
                                    "SER leave zxAuthRequest() -> 0 \"Approved\"",
                                    "SER zxGetAuthResult() -> a,b",
                                    "SER zxGetAuthReceipt() -> ЧЕК\r\nИТОГ 12.50\r\n",
                                    "SER zxReleaseInstance()",
                                }));
  // The load and the two version calls come from creating the binding, before an instance exists.
  // The calls made on the instance carry its handle, 1.
  EXPECT_EQ(gateway.Calls(),
            (Lines{"load", "zxGetVersion", "zxGetVersionDescription",
                   "zxInitInstance " + gateway.ConfigPath(), "zxAuthRequest 1 15 1 1 1250 17",
                   "zxGetAuthResult 1", "zxGetAuthReceipt 1", "zxReleaseInstance 1"}));
}

// A reader of the log sees what led to a gateway call while the call holds
// at the terminal (until the gate file exists), not only once it returns.
TEST(LowLvlConcurrency, LinesBeforeACallAtTheTerminalAreInTheFileWhileItWaits) {
  GatewaySession s("gate = gate.txt\n");
  // The call blocks its thread, so it gets one of its own. Until it is joined, this thread only
  // reads files and leaves the wrappers alone.
  std::thread call([&s] {
    (void)s.binding->AuthRequest(s.handle, Request(TTerminalOperation::Sale, 1250, 17));
  });
  // Polls up to 10000 times with a millisecond between, so for at least ten seconds. The closing
  // done() gives the verdict also when the loop has run out.
  const auto waitFor = [](const auto& done) {
    for (int i = 0; i < 10000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  // A journal entry shows that the request has reached the simulator, so the call is under way
  // before the log is looked at.
  EXPECT_TRUE(waitFor([&s] { return !s.gateway.Journal().empty(); }));
  // Reads the file directly, because LogLines() would destroy the log that the waiting call still
  // uses. The CR LF in the text searched for shows that the line is complete.
  EXPECT_TRUE(waitFor([&s] {
    return test::ReadFile(s.binding.LogFile())
               .find("enter zxAuthRequest(оплата) -> 1 1 1250 17\r\n") != std::string::npos;
  }));
  // Creating the file lets the call return and join() finish. The waits above use EXPECT and not
  // ASSERT so that a failed one still gets here: leaving the test with the thread unjoined would
  // terminate the process.
  test::WriteFile(s.gateway.Folder() + "gate.txt", "");
  call.join();
}

// Each row gets an instance of its own from one shared binding. The texts are compared as whole
// lists at the end, so a missing, extra or misplaced request fails too.
TEST(LowLvlRequest, TextsAsTheGatewayReceivesThem) {
  using Op = TTerminalOperation;
  // A text holds the cash register number, operation code, amount and transaction number, then the
  // guest part and the RRN if there are any: a void of 1250 with number 17 and 2 guests gives "1 2
  // 1250 17 {#guest=2} 123456789012". Guest counts of 0 and -3 add nothing. The last row has the
  // smallest 64-bit and 32-bit values, written as a subtraction because the positive literal would
  // not fit the signed type.
  struct Row {
    TRequest request;
    // The text is expected in both the journal and the log, the description only in the log.
    std::string text, description;
  } rows[] = {
      {Request(Op::Sale, 1250, 17), "1 1 1250 17", "оплата"},
      {Request(Op::Sale, 1250, 17, "", 4), "1 1 1250 17 {#guest=4}", "оплата"},
      {Request(Op::Sale, 1250, 17, "", 0), "1 1 1250 17", "оплата"},
      {Request(Op::Sale, 1250, 17, "", -3), "1 1 1250 17", "оплата"},
      {Request(Op::Void, 1250, 17, "123456789012"), "1 2 1250 17 123456789012",
       "отмена операции в течение сеанса"},
      {Request(Op::Void, 1250, 17, "123456789012", 2), "1 2 1250 17 {#guest=2} 123456789012",
       "отмена операции в течение сеанса"},
      {Request(Op::TechnCancelLast, 1250, 17), "1 27 1250 17",
       "тех. отмена послед. успешн. транз."},
      {Request(Op::TotalsReconcil, 0, 0), "1 4 0 0", "сверка итоговых сумм"},
      {Request(Op::GetWorkKey, 0, 0), "1 5 0 0", "запрос рабочего ключа"},
      {Request(Op::LoadParameters, 0, 0), "1 35 0 0", "загрузка параметров на пинпад"},
      {Request(Op::LoadSoftware, 0, 0), "1 36 0 0", "загрузка ПО на пинпад"},
      {Request(Op::TerminalInfo, -9223372036854775807 - 1, -2147483647 - 1),
       "1 51 -9223372036854775808 -2147483648", "инфо-терминала"},
  };
  SimGateway gateway;
  Binding binding(gateway.Folder());
  Lines journal, enterLines;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::int32_t handle = 0;
    // The steps below need a valid handle, so a failure here ends the test, remaining rows
    // included.
    ASSERT_EQ(binding->InitInstance(handle), "");
    EXPECT_EQ(binding->AuthRequest(handle, row.request), "");
    binding->ReleaseInstance(handle);
    journal.push_back(row.text);
    enterLines.push_back("SER enter zxAuthRequest(" + row.description + ") -> " + row.text);
  }
  EXPECT_EQ(gateway.Journal(), journal);
  Lines logged;
  // Ends the binding, so it has to follow the last row. Only the enter lines of requests are kept;
  // version, instance and leave lines are passed over.
  for (const std::string& line : binding.LogLines()) {
    if (line.rfind("SER enter zxAuthRequest(", 0) == 0) logged.push_back(line);
  }
  EXPECT_EQ(logged, enterLines);
}

// The number comes from the KKMnumber setting, which is 1 in the other tests by default.
TEST(LowLvlRequest, CashRegisterNumberComesFirst) {
  SimGateway gateway;
  Binding binding(gateway.Folder(), "99");
  std::int32_t handle = 0;
  ASSERT_EQ(binding->InitInstance(handle), "");
  EXPECT_EQ(binding->AuthRequest(handle, Request(TTerminalOperation::TotalsReconcil, 0, 0)), "");
  EXPECT_EQ(gateway.Journal(), Lines{"99 4 0 0"});
}

TEST(LowLvlReply, ExitCodeAndMessage) {
  // The code runs to the first blank and must fit 16 bits: 65535 passes, 65536 and -1 do not, and
  // $FF is read as hexadecimal 255. Without a blank the whole of 959"glued" is taken as the code
  // and refused; a leading blank, written \s, leaves an empty code. The message needs an opening
  // quote but no closing one, and text after the closing quote is ignored.
  struct Row {
    std::string reply, error;
    std::uint16_t exitCode;
    std::string message;
  } rows[] = {
      {"0 \"Approved\"", "", 0, "Approved"},
      {"0 \"Approved\" \"extra\"", "", 0, "Approved"},
      {"20", "", 20, ""},
      {"3 \"one quote only", "", 3, "one quote only"},
      {"$FF \"hex\"", "", 255, "hex"},
      {"+7 x", "", 7, ""},
      {"65535 \"\"", "", 65535, ""},
      {"959\"glued\"", "Invalid exit code value 959\"glued\"", 914, "before"},
      {"\\s0 \"blank first\"", "Invalid exit code value ", 914, "before"},
      {"65536 \"too big\"", "Invalid exit code value 65536", 914, "before"},
      {"-1 \"negative\"", "Invalid exit code value -1", 914, "before"},
      {"abc", "Invalid exit code value abc", 914, "before"},
      {"", "Invalid exit code value ", 914, "before"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply);
    // The number after "reply." is the operation code: 4 answers the totals request and 1 the
    // sale.
    GatewaySession s("reply.4 = 914 \"before\"\nreply.1 = " + row.reply + "\n");
    auto& [gateway, binding, handle] = s;
    // Sets 914 and "before" first. A refused reply must leave both in place, which would not show
    // if the binding were still fresh.
    ASSERT_EQ(binding->AuthRequest(handle, Request(TTerminalOperation::TotalsReconcil, 0, 0)), "");
    EXPECT_EQ(binding->AuthRequest(handle, Request(TTerminalOperation::Sale, 5, 6)), row.error);
    EXPECT_EQ(binding->ExitCode(), row.exitCode);
    EXPECT_EQ(binding->ExitMessage(), row.message);
    const std::string reply =
        row.reply.rfind("\\s", 0) == 0 ? " " + row.reply.substr(2) : row.reply;
    // Entries 0 and 1 are the instance, 2 and 3 the totals request, 4 and 5 the sale. With a
    // shorter log at() throws, which GoogleTest reports as a failure.
    EXPECT_EQ(CallLines(binding).at(5), row.error.empty()
                                            ? "SER leave zxAuthRequest() -> " + reply
                                            : "ERR leave zxAuthRequest() -> FAIL " + row.error);
  }
}

TEST(LowLvlResult, FieldsOfTheResultLine) {
  GatewaySession s("result = a,b,,d\n");
  auto& [gateway, binding, handle] = s;
  // No result has been fetched yet, so there is no line to take a field from.
  EXPECT_EQ(binding->GetResultField(TResultField::Field1), "");
  ASSERT_EQ(binding->GetAuthResult(handle), "");
  // In "a,b,,d" Field3 is empty between its commas, Field5 and Field33 lie past the end, and 200
  // is far beyond them. All of these give an empty text and not an error.
  struct Row {
    TResultField field;
    std::string text;
  } rows[] = {
      {TResultField::Field1, "a"},          {TResultField::Field2, "b"},
      {TResultField::Field3, ""},           {TResultField::Field4, "d"},
      {TResultField::Field5, ""},           {TResultField::Field33, ""},
      {static_cast<TResultField>(200), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.field));
    EXPECT_EQ(binding->GetResultField(row.field), row.text);
  }

  // A failed fetch leaves no line behind.
  gateway.Configure("fail.zxGetAuthResult = 7 No result\n");
  // The new settings reach the library although it is already loaded. An error text is the code
  // followed by its description in brackets.
  EXPECT_EQ(binding->GetAuthResult(handle), "7 (No result)");
  EXPECT_EQ(binding->AuthResult(), "");
  EXPECT_EQ(binding->GetResultField(TResultField::Field1), "");
  const Lines lines = CallLines(binding);
  EXPECT_EQ(lines.at(2), "SER zxGetAuthResult() -> a,b,,d");
  EXPECT_EQ(lines.at(3), "ERR zxGetAuthResult() -> FAIL 7 (No result)");
}

TEST(LowLvlResult, DefaultLineOfTheSimulatorCarriesTheFieldsTheDriverReads) {
  // With no result setting the simulator supplies a line of its own; its Field9 matches the 1250
  // that the sale below sends.
  GatewaySession s("");
  auto& [gateway, binding, handle] = s;
  ASSERT_EQ(binding->AuthRequest(handle, Request(TTerminalOperation::Sale, 1250, 17)), "");
  ASSERT_EQ(binding->GetAuthResult(handle), "");
  using F = TResultField;
  EXPECT_EQ(binding->GetResultField(F::Field4), "123");
  EXPECT_EQ(binding->GetResultField(F::Field5), "427638******1234");
  EXPECT_EQ(binding->GetResultField(F::Field8), "D0");
  EXPECT_EQ(binding->GetResultField(F::Field9), "1250");
  EXPECT_EQ(binding->GetResultField(F::Field13), "IVANOV IVAN");
  EXPECT_EQ(binding->GetResultField(F::Field17), "A1B2C3");
  EXPECT_EQ(binding->GetResultField(F::Field18), "123456789012");
}

TEST(LowLvlReceipt, ReadFromCodePage866) {
  // Сумма takes letters from both lower-case ranges of code page 866, while Ё and № lie outside
  // its runs of letters, so a conversion by a simple offset would fail here. The lone line feed
  // must not turn into CR LF.
  GatewaySession s("receipt = Сумма: 5\\r\\nЁлка № 1\\nитог\\r\\n\n");
  auto& [gateway, binding, handle] = s;
  ASSERT_EQ(binding->GetAuthReceipt(handle), "");
  EXPECT_EQ(binding->Receipt(), "Сумма: 5\r\nЁлка № 1\nитог\r\n");

  gateway.Configure("fail.zxGetAuthReceipt = 8 Paper out\n");
  EXPECT_EQ(binding->GetAuthReceipt(handle), "8 (Paper out)");
  EXPECT_EQ(binding->Receipt(), "");
  // The line breaks of the first receipt stay inside entry 2, so the failed fetch is entry 3.
  EXPECT_EQ(CallLines(binding).at(3), "ERR zxGetAuthReceipt() -> FAIL 8 (Paper out)");
}

// The handle is a signed 32-bit number and the log shows its bits, padded with zeros: 1194684 is
// 0x00123ABC, and -1 has all bits set, 0xFFFFFFFF.
TEST(LowLvlInstance, HandleWrittenAsEightHexDigits) {
  struct Row {
    std::string handle, text;
  } rows[] = {
      {"1194684", "0x00123ABC"},
      {"-1", "0xFFFFFFFF"},
      {"-2147483648", "0x80000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.handle);
    GatewaySession s("handle = " + row.handle + "\n");
    EXPECT_EQ(s.handle, std::stoi(row.handle));
    EXPECT_EQ(CallLines(s.binding).at(1), "SER leave zxInitInstance() -> " + row.text);
  }
}

TEST(LowLvlInstance, FailuresComeWithTheLibrarysErrorText) {
  SimGateway gateway("fail.zxInitInstance = 12 Terminal is busy\n");
  Binding binding(gateway.Folder());
  // Starts at a value other than 0 to show that a failed call resets the handle.
  std::int32_t handle = -1;
  EXPECT_EQ(binding->InitInstance(handle), "12 (Terminal is busy)");
  EXPECT_EQ(handle, 0);
  // Read from the end of the trace: the last error is asked for first, then the description of the
  // code 12 it gave.
  EXPECT_EQ(gateway.Calls().back(), "zxGetErrorDescription 12");
  EXPECT_EQ(gateway.Calls().end()[-2], "zxGetLastError 0");

  // Replacing the file also removes the earlier failure, so the same binding can now make an
  // instance. A failure set without a text is described as "Unknown error", and the code keeps its
  // minus sign.
  gateway.Configure("fail.zxAuthRequest = -3\n");
  ASSERT_EQ(binding->InitInstance(handle), "");
  EXPECT_EQ(binding->AuthRequest(handle, Request(TTerminalOperation::Sale, 1, 1)),
            "-3 (Unknown error)");

  // ReleaseInstance returns nothing, so its failure shows only in the log. As the description call
  // fails too, the brackets after the 9 stay empty.
  gateway.Configure("fail.zxReleaseInstance = 9 Still busy\nfail.zxGetErrorDescription =\n");
  binding->ReleaseInstance(handle);
  const Lines lines = CallLines(binding);
  // Instance creation and requests log an enter and a leave line; the release logs a single line
  // once it is over.
  EXPECT_EQ(lines, (Lines{
                       "SER enter zxInitInstance(" + gateway.ConfigPath() + ")",
                       "ERR leave zxInitInstance() -> FAIL 12 (Terminal is busy)",
                       "SER enter zxInitInstance(" + gateway.ConfigPath() + ")",
                       "SER leave zxInitInstance() -> 0x00000001",
                       "SER enter zxAuthRequest(оплата) -> 1 1 1 1",
                       "ERR leave zxAuthRequest() -> FAIL -3 (Unknown error)",
                       "ERR zxReleaseInstance() -> FAIL 9 ()",
                   }));
}

// Nothing the library raises reaches the caller: each wrapper fails with
// "EXCEPTION: " and the message, or the fixed text, and logs it.
TEST(LowLvlTrap, EveryWrapperTurnsExceptionsIntoErrorTexts) {
  using Call = std::function<std::string(TLowLvl&, std::int32_t)>;
  // The lambdas bring the wrappers to one signature so that a table row can hold any of them. This
  // one makes a second instance and ignores the session's handle.
  const Call init = [](TLowLvl& b, std::int32_t) {
    std::int32_t h = 0;
    return b.InitInstance(h);
  };
  const Call request = [](TLowLvl& b, std::int32_t h) {
    return b.AuthRequest(h, Request(TTerminalOperation::Sale, 1, 1));
  };
  const Call result = [](TLowLvl& b, std::int32_t h) { return b.GetAuthResult(h); };
  const Call receipt = [](TLowLvl& b, std::int32_t h) { return b.GetAuthReceipt(h); };
  // There is no error to return, so a fixed text fills the column and the log line alone shows
  // that the exception was caught.
  const Call release = [](TLowLvl& b, std::int32_t h) {
    b.ReleaseInstance(h);
    return std::string("(not returned)");
  };
  // A throw setting raises an exception with the given text, throw_int one without a message,
  // whose expected text differs by platform. Rows that pair fail with throw let the call itself
  // fail and raise the exception in the error lookup after it: the exception's text then replaces
  // the error code, and the line still names the wrapper's own call.
  struct Row {
    std::string config;
    Call call;
    std::string error, failLine;
  } rows[] = {
      {"throw.zxInitInstance = Access violation", init, "EXCEPTION: Access violation",
       "ERR leave zxInitInstance() -> FAIL EXCEPTION: Access violation"},
      {"fail.zxInitInstance = 1\nthrow.zxGetLastError = No code", init, "EXCEPTION: No code",
       "ERR leave zxInitInstance() -> FAIL EXCEPTION: No code"},
      {"throw.zxAuthRequest = Access violation", request, "EXCEPTION: Access violation",
       "ERR leave zxAuthRequest() -> FAIL EXCEPTION: Access violation"},
      {"throw_int.zxAuthRequest = 1", request, test::kRaisedWithoutMessageError,
       "ERR leave zxAuthRequest() -> FAIL " + test::kRaisedWithoutMessageError},
      {"fail.zxAuthRequest = 2\nthrow.zxGetErrorDescription = No text", request,
       "EXCEPTION: No text", "ERR leave zxAuthRequest() -> FAIL EXCEPTION: No text"},
      {"throw.zxGetAuthResult = Lost", result, "EXCEPTION: Lost",
       "ERR zxGetAuthResult() -> FAIL EXCEPTION: Lost"},
      {"throw_int.zxGetAuthReceipt = 4", receipt, test::kRaisedWithoutMessageError,
       "ERR zxGetAuthReceipt() -> FAIL " + test::kRaisedWithoutMessageError},
      {"throw.zxReleaseInstance = Gone", release, "(not returned)",
       "ERR zxReleaseInstance() -> FAIL EXCEPTION: Gone"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config);
    // Starts without faults, because the session's constructor expects InitInstance to succeed;
    // the row's settings take effect only after that.
    GatewaySession s("");
    s.gateway.Configure(row.config + "\n");
    EXPECT_EQ(row.call(*s.binding, s.handle), row.error);
    // The failing call was the last one made, so its line ends the log.
    EXPECT_EQ(CallLines(s.binding).back(), row.failLine);
  }
}

}  // namespace
}  // namespace tarnex
