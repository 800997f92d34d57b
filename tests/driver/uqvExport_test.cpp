/*
 * Sends requests through the exported entry functions and checks the table of instances behind
 * them. A call for an unknown number creates an instance and returns its initialisation answer;
 * later calls go to that instance until AUTHDONE takes it out of the table, whereas an abort does
 * not create one. Tests that look for lines in the log end the instance with AUTHDONE first. Fault
 * answers are checked without an instance, as texts built from an exception.
 */
#include "driver/uqvExport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "driver/device_rig.h"
#include "driver/proto_rig.h"
#include "driver/uqvDevice.h"

namespace tarnex::test {
namespace {

constexpr std::int32_t kNumber = 1220;

using Export = DeviceTest;

// The life of an instance number: created by its first request, whatever
// it is; ended by AUTHDONE; created afresh by the next request.
TEST_F(Export, FirstRequestCreatesAndAuthDoneEndsTheInstance) {
  const SimGateway gateway;
  // An instance left under this number would treat the request below as a later one, so the table
  // has to start empty.
  ASSERT_FALSE(AnyInstance());
  const std::string init = TerminalXMLCall(kNumber, AuthInit(gateway.Folder()));
  EXPECT_TRUE(Has(init, "task=\"init\" hardErrorCode=\"0\" softErrorCode=\"0\"")) << init;
  EXPECT_TRUE(AnyInstance());
  // Held beyond AUTHDONE on purpose: while this object is alive, its successor cannot get the same
  // address, so comparing the two pointers below is meaningful.
  const std::shared_ptr<TUQVdevice> first = FindInstance(kNumber);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->OutXML(), init);
  EXPECT_EQ(FindInstance(kNumber + 1), nullptr);

  EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>"), kDone));
  EXPECT_FALSE(AnyInstance());
  EXPECT_EQ(FindInstance(kNumber), nullptr);

  // A failed first request leaves its instance in the table all the same.
  const std::string fresh = TerminalXMLCall(kNumber, "<AUTHDONE/>");
  // The same AUTHDONE that ended the first instance is now a first request, so it is refused as an
  // initialisation and not answered as done.
  EXPECT_TRUE(Has(fresh,
                  "errorText=\"On initialisation must be AUTHINIT xml block\" "
                  "protocolVersion=\"12\""))
      << fresh;
  EXPECT_TRUE(AnyInstance());
  const std::shared_ptr<TUQVdevice> second = FindInstance(kNumber);
  EXPECT_NE(second, first);
  EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<authDone/>"), kDone));
  EXPECT_FALSE(AnyInstance());
}

// A sale and its void, through the entry function, the driver and the
// simulator.
TEST_F(Export, SaleAndVoidThroughTheSimulator) {
  const SimGateway gateway;
  (void)TerminalXMLCall(kNumber, AuthInit(gateway.Folder()));
  const std::string sale = TerminalXMLCall(kNumber, Tx("authorize", {Op("P1", "pay", "12.5")}));
  EXPECT_TRUE(Has(sale,
                  "task=\"authorize\" hardErrorCode=\"0\" softErrorCode=\"0\" errorText=\"\" "
                  "orderId=\"B-17\""))
      << sale;
  EXPECT_TRUE(Has(sale,
                  "<AUTHOPERATION payId=\"P1\" transactionStatus=\"confirmed\" "
                  "value=\"12.5\" transactionNumber=\"123\""))
      << sale;
  // The RRN given here has to reach the simulator: it is the last field of the second journal
  // line. The amount 12.5 arrives there as 1250.
  const std::string voided = TerminalXMLCall(
      kNumber, Tx("void", {Op("P1", "pay", "12.5", "confirmed", "RRN=123456789012")}));
  EXPECT_TRUE(Has(voided, "task=\"void\" hardErrorCode=\"0\" softErrorCode=\"0\"")) << voided;
  EXPECT_TRUE(Has(voided, "transactionStatus=\"voided\"")) << voided;
  EXPECT_EQ(gateway.Journal(),
            (std::vector<std::string>{"1 1 1250 17", "1 2 1250 17 123456789012"}));
  EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>"), kDone));

  const std::vector<std::string> log = LogLines(kNumber);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "EXP UQV stop driver");
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// The request ends at its first zero byte, for the first request and for
// later ones.
TEST_F(Export, RequestEndsAtItsFirstZeroByte) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the bytes after the zero. A plain literal would be cut at the zero when
  // converted to a string view, and the test would prove nothing.
  const std::string init = TerminalXMLCall(kNumber, "<AUTHINIT/>\0<garbage"sv);
  EXPECT_TRUE(Has(init, "errorText=\"On initialisation in AUTHINIT tag must be")) << init;
  const std::string ping = TerminalXMLCall(kNumber, "<PING/>\0<"sv);
  EXPECT_TRUE(Has(ping, "errorText=\"TerminalXMLCall unknow input xml data type: PING\"")) << ping;
  TerminalXMLAbort(kNumber, "<PING/>\0<"sv);
  EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>\0x"sv), kDone));

  const std::vector<std::string> log = LogLines(kNumber);
  // Whole lines are compared, so a request logged with its bytes after the zero would not be
  // counted.
  EXPECT_EQ(std::count(log.begin(), log.end(), "ALW InXML:\r\n<AUTHINIT/>"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "EXP TerminalXMLCall InXML:\r\n<PING/>"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "EXP TerminalXMLAbort { begin\r\n<PING/>"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "EXP TerminalXMLCall InXML:\r\n<AUTHDONE/>"), 1);
}

TEST_F(Export, AbortWithoutInstanceDoesNothing) {
  TerminalXMLAbort(kNumber, "<AUTHTRANSACTION/>");
  EXPECT_FALSE(AnyInstance());
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(LogFile(kNumber)));
}

// An abort reaches an instance whose initialisation failed too.
TEST_F(Export, AbortOfAnIdleUninitialisedInstance) {
  (void)TerminalXMLCall(kNumber, "<AUTHINIT/>");
  const std::shared_ptr<TUQVdevice> device = FindInstance(kNumber);
  ASSERT_NE(device, nullptr);
  TerminalXMLAbort(kNumber, "<AUTHINIT/>");
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  EXPECT_TRUE(Has(TerminalXMLCall(kNumber, "<AUTHDONE/>"), kDone));
  const std::vector<std::string> log = LogLines(kNumber);
  // With no call running, the abort leaves just this error line, and the instance still accepts
  // AUTHDONE.
  EXPECT_EQ(std::count(log.begin(), log.end(), "ERR TerminalXMLAbort } error: not is runs"), 1);
}

TEST(ExportFault, FaultAnswersAreFixedTexts) {
  const std::runtime_error bad("bad <1> & x");
  EXPECT_EQ(MakeFaultAnswer(&bad),
            "<AUTHTRANSACTIONRESULT softErrorCode=\"666\" errorText=\"TerminalXMLCall Exception: "
            "bad &lt;1&gt; &amp; x\"/>");
  // The literal is split because b is a hexadecimal digit and would otherwise become part of the
  // escape before it.
  const std::runtime_error controls(
      "a\"\t\n\r\x01"
      "b");
  EXPECT_EQ(MakeFaultAnswer(&controls),
            "<AUTHTRANSACTIONRESULT softErrorCode=\"666\" errorText=\"TerminalXMLCall Exception: "
            "a&quot;&#9;&#10;&#13;b\"/>");
  // Without an exception the colon goes too, not just the message.
  EXPECT_EQ(
      MakeFaultAnswer(nullptr),
      "<AUTHTRANSACTIONRESULT softErrorCode=\"666\" errorText=\"TerminalXMLCall Exception\"/>");
}

}  // namespace
}  // namespace tarnex::test
