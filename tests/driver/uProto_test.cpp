/*
 * Runs payment, menu and shift-close requests through the driver against a simulated gateway and
 * compares the complete answer text with the expected one. The builder functions at the top
 * assemble the expected XML, tables of cases pair a simulator script and a request with the
 * result, and a loop per table gives each case its own rig. Besides the answer, the loops check
 * the journal of requests that reached the terminal and that created gateway instances were
 * released. The remaining tests cover exceptions that leave the driver, the answer at creation, a
 * library that is not there, and two requests in a row on one rig. Because answers are compared as
 * exact text, a change of attribute order, indentation or element order in the driver breaks many
 * expectations at once.
 */
#include "driver/uProto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/guid_form.h"
#include "driver/proto_rig.h"
#include "support/uExceptions.h"

namespace tarnex::test {
namespace {

using Lines = std::vector<std::string>;

// A receipt with the operation code and amount of the request it answers.
const std::string kReceipt = "receipt = OP {op} SUM {amount}\\r\\nTHANK YOU\\r\\n\n";

// The default result line of the simulator with field 8 (the discount) and
// field 9 (the total) as given.
std::string ResultLine(const std::string& discount, const std::string& total) {
  // Callers pass "{amount}" as the total to have the simulator put in the amount of the request,
  // so that 1250 comes back as 12.5 in the answer. The other fields must agree with TerminalOp:
  // 123 is its transaction number, A1B2C3 its authorization code, and the last field its reference
  // number. The closing line break ends the script line; without it, a setting appended afterwards
  // would run into this one.
  return "result = {op},0,10000001,123,427638******1234,12/28,VISA," + discount + "," + total +
         ",643,20261218,120000,IVANOV IVAN,000000000012345,0001,1,A1B2C3,123456789012\n";
}

// Counts the calls of one gateway function in the recorded lines. A line holds the function's name
// alone or the name, a space and more text.
std::size_t Count(const Lines& calls, const std::string& function) {
  return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const auto& line) {
    // The space after the name keeps a longer function name that starts the same way from being
    // counted, and rfind with position 0 tests the start of the line without searching further.
    // The second comparison is needed for calls recorded without any text after the name.
    return line.rfind(function + " ", 0) == 0 || line == function;
  }));
}

// Every gateway instance that was created has been released.
void ExpectAllReleased(const SimGateway& gateway, bool initFails = false) {
  const Lines calls = gateway.Calls();
  // A failed creation is recorded as a call but yields no instance to release, so one failing call
  // gives 1 - 1 = 0 expected releases. With initFails set there must be at least one such call:
  // the count is unsigned, and 0 - 1 would wrap to a huge number and fail the comparison. Without
  // it, no calls at all also pass, as 0 equals 0.
  const std::size_t created = Count(calls, "zxInitInstance") - (initFails ? 1 : 0);
  EXPECT_EQ(Count(calls, "zxReleaseInstance"), created);
}

// The terminal's data for a payment of 12.50 in its answer operation.
std::string TerminalOp(const std::string& payId, const std::string& status,
                       const std::string& type = "pay", const std::string& value = "12.5") {
  // The number 123456789012 appears twice, as extIntegerInfo and as the RRN= part, because the
  // driver fills both from the reference number of the result line. The value is in major units
  // without trailing zeros, so 1250 is written as 12.5 and a discount of 150 as 1.5.
  return "    <AUTHOPERATION payId=\"" + payId + "\" transactionStatus=\"" + status +
         "\" value=\"" + value +
         "\" transactionNumber=\"123\" extIntegerInfo=\"123456789012\" payTransType=\"" + type +
         "\" cardNum=\"427638******1234\" authCode=\"A1B2C3\" owner=\"IVANOV IVAN\" "
         "needAskBeforePrint=\"0\" needAfterPrint=\"0\">\n"
         "      <EXTTRANSACTIONINFO>\n"
         "        <EXTTRANSACTIONINFOPART value=\"RRN=123456789012\"/>\n"
         "      </EXTTRANSACTIONINFO>\n"
         "    </AUTHOPERATION>\n";
}

// The print block of kReceipt.
std::string ReceiptBlock(const std::string& op, const std::string& amount) {
  // The receipt ends with a line break, yet no empty TextLine follows THANK YOU: a line break
  // closes a line and does not open another. The operation code and amount are those the simulator
  // received, so this block also shows which request the receipt belongs to.
  return "  <PRINTUNFISCAL>\n"
         "    <Unfiscal CutAfter=\"1\" Slip=\"0\">\n"
         "      <TextLine Text=\"OP " +
         op + " SUM " + amount +
         "\"/>\n"
         "      <TextLine Text=\"THANK YOU\"/>\n"
         "    </Unfiscal>\n"
         "  </PRINTUNFISCAL>\n";
}

// Builds the opening tag. The text goes in as given, so a caller must write it already escaped, as
// with "two &amp; more". Transaction answers carry the order's number; service answers have no
// order and pass false for the last argument.
std::string Root(const std::string& task, int hard, int soft, const std::string& text,
                 bool order = true) {
  return "<AUTHTRANSACTIONRESULT task=\"" + task + "\" hardErrorCode=\"" + std::to_string(hard) +
         "\" softErrorCode=\"" + std::to_string(soft) + "\" errorText=\"" + text + "\"" +
         (order ? " orderId=\"B-17\"" : "") + ">\n";
}

// An answer with the print block and the operations' lines given.
std::string Answer(const std::string& root, const std::string& print, const std::string& ops) {
  // An answer without operations has no AUTHOPERATIONS element at all, not an empty one, while the
  // print block is there even when it is empty. AnswerText then turns this readable layout into
  // the form in which the driver writes its answers.
  std::string text = root + print;
  if (!ops.empty()) text += "  <AUTHOPERATIONS>\n" + ops + "  </AUTHOPERATIONS>\n";
  return AnswerText(text + "</AUTHTRANSACTIONRESULT>");
}

// A failed transaction has an empty print block and no operations, even where the request brought
// some. The hard code tells a gateway failure, 1 before or during the request and 2 when the
// result cannot be fetched; the soft code tells a refusal by the terminal or by the driver's own
// checks.
std::string Failed(const std::string& task, int hard, int soft, const std::string& text) {
  return Answer(Root(task, hard, soft, text), "  <PRINTUNFISCAL/>\n", "");
}

// Fits a single payment P1 of 12.50 only: the amount argument goes into the receipt alone, while
// the operation keeps the default value 12.5 of TerminalOp. Other amounts and answers with a
// discount have to be put together with Answer.
std::string Sale(const std::string& task, const std::string& status, const std::string& op,
                 const std::string& amount) {
  return Answer(Root(task, 0, 0, ""), ReceiptBlock(op, amount), TerminalOp("P1", status));
}

struct TransactionCase {
  const char* name;
  // Script for the simulator, made by joining complete lines, each with its own line break at the
  // end. Settings that are absent keep the simulator's defaults.
  std::string sim;
  std::string sendGuests;
  std::string request;
  // One line for each request that reached the terminal. In "1 2 1250 17 123456789012" the second
  // number is the operation code, then come the amount in minor units, the request's transaction
  // number and the reference number; guests follow as text. A request that fails at the gateway
  // still leaves its line, but a failed instance creation leaves none.
  Lines journal;
  std::string answer;
  // Stands last with a default so that the many cases whose instance creation succeeds can leave
  // it out. ExpectAllReleased needs it to discount the failed call.
  bool initFails = false;
};

// Amounts travel in minor units: "12.5" is sent as 1250, and a total of 1199 comes back as 11.99.
// Data the terminal does not supply in usable form falls back: 4294967296 is 2 to the power of 32
// and does not fit 32 bits, so the request's number 17 stays, and the reference number AB12 gives
// extIntegerInfo 0 but is still kept as the text RRN=AB12.
std::vector<TransactionCase> TransactionCases() {
  const std::string pay = Op("P1", "pay", "12.5");
  // The extra information is a list of parts separated by |. The void takes its reference number
  // from the part that starts with RRN=, which then shows up as the fifth field of the journal
  // line; the part A has no effect on the request.
  const std::string confirmedPay = Op("P1", "pay", "12.5", "confirmed", "RRN=123456789012|A");
  // The count reaches the gateway as {#guest=4} under two conditions: SendNumOfGuests is 1 and the
  // operation is a sale by its code. A void of a negative amount is such a sale and sends it too,
  // whereas a plain void does not even read the attribute, so that count="x" does no harm there.
  const std::string guests4 = "<Order><Guests count=\"4\"/></Order>";
  // An operation that was not sent to the terminal keeps the request's own data: number 17 and
  // extIntegerInfo 5 instead of the terminal's 123 and reference number, and no card fields.
  // Without extra information the element closes itself.
  const std::string echoedPay =
      "    <AUTHOPERATION payId=\"P1\" transactionStatus=\"confirmed\" value=\"12.5\" "
      "transactionNumber=\"17\" extIntegerInfo=\"5\" payTransType=\"pay\" "
      "needAskBeforePrint=\"0\" needAfterPrint=\"0\"/>\n";
  // The checks on the number of operations answer with soft code 2 and leave the journal empty, so
  // no money moves for a request of the wrong shape. Operations are examined in their order: in
  // pay, discount, pay, discount the third one is already a second payment, and this message wins
  // over the one about discounts.
  const std::string onlyOnePayment = Failed(
      "authorize", 0, 2, "For this terminal must be only one payment operation by transaction");
  const std::string atMostOneDiscount =
      Failed("authorize", 0, 2,
             "For this terminal must be not more than one discount operation by transaction");
  const std::string noPayment = Failed("authorize", 0, 2, "No payment operation in transaction");
  // Field 8 is one leading character and an amount, so X150 is a discount of 150, written as 1.5.
  // The operation takes the terminal's value and data, not the 1 the request asked for; the
  // request contributes just the identifier D1. D0, a lone D and X-150 yield no discount, whereas
  // an empty field leaves the request's own discount in the answer with the final status.
  const std::string discountFromTerminal = TerminalOp("D1", "confirmed", "discount", "1.5");
  // The operation code follows from the task together with the sign of the amount, but the final
  // status from the task alone. Authorize of 1250 and void of -1250 both send code 1 with 1250,
  // the first ending as confirmed, the second as voided. Void of 1250 and authorize of -1250 send
  // code 2 if there is a reference number; without one the technical cancel, code 27, is sent, as
  // also for an authorize of 0.
  return {
      {"pay, pay", kReceipt, "0", Tx("authorize", {pay, Op("P2", "pay", "1")}), {}, onlyOnePayment},
      {"discount, discount, pay",
       kReceipt,
       "0",
       Tx("authorize", {Op("D1", "discount", "1"), Op("D2", "discount", "1"), pay}),
       {},
       atMostOneDiscount},
      {"pay, discount, pay, discount: the first violation decides",
       kReceipt,
       "0",
       Tx("authorize",
          {pay, Op("D1", "discount", "1"), Op("P2", "pay", "1"), Op("D2", "discount", "1")}),
       {},
       onlyOnePayment},
      {"discount only", kReceipt, "0", Tx("authorize", {Op("D1", "discount", "1")}), {}, noPayment},
      {"no operation", kReceipt, "0", Tx("authorize", {}), {}, noPayment},
      {"untyped and encashment operations are no payment",
       kReceipt,
       "0",
       Tx("authorize", {Op("E1", "encashment", "1"), Op("N1", "", "1")}),
       {},
       noPayment},
      {"tip, pay: the tip is not echoed",
       kReceipt,
       "0",
       Tx("authorize", {Op("T1", "tip", "1"), pay}),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"confirm: no gateway call, the discount unchanged",
       kReceipt,
       "0",
       Tx("confirm",
          {Op("P1", "pay", "12.5", "authorized"), Op("D1", "discount", "1.5", "authorized")}),
       {},
       Answer(Root("confirm", 0, 0, ""), "  <PRINTUNFISCAL/>\n",
              echoedPay +
                  "    <AUTHOPERATION payId=\"D1\" transactionStatus=\"authorized\" value=\"1.5\" "
                  "transactionNumber=\"17\" extIntegerInfo=\"5\" payTransType=\"discount\" "
                  "needAskBeforePrint=\"0\" needAfterPrint=\"0\"/>\n")},
      {"rollbackVoid: the operations as they came",
       kReceipt,
       "0",
       Tx("rollbackVoid", {Op("P1", "pay", "12.5", "voided", "RRN=1|X")}),
       {},
       Answer(Root("rollbackVoid", 0, 0, ""), "  <PRINTUNFISCAL/>\n",
              "    <AUTHOPERATION payId=\"P1\" transactionStatus=\"voided\" value=\"12.5\" "
              "transactionNumber=\"17\" extIntegerInfo=\"5\" payTransType=\"pay\" "
              "needAskBeforePrint=\"0\" needAfterPrint=\"0\">\n"
              "      <EXTTRANSACTIONINFO>\n"
              "        <EXTTRANSACTIONINFOPART value=\"RRN=1\"/>\n"
              "        <EXTTRANSACTIONINFOPART value=\"X\"/>\n"
              "      </EXTTRANSACTIONINFO>\n"
              "    </AUTHOPERATION>\n")},
      {"rollbackConfirm: the operations as they came",
       kReceipt,
       "0",
       Tx("rollbackConfirm", {Op("P1", "pay", "12.5", "confirmed")}),
       {},
       Answer(Root("rollbackConfirm", 0, 0, ""), "  <PRINTUNFISCAL/>\n", echoedPay)},
      {"authorize 1250: a sale",
       kReceipt,
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"void with a reference number",
       kReceipt,
       "0",
       Tx("void", {confirmedPay}),
       {"1 2 1250 17 123456789012"},
       Sale("void", "voided", "2", "1250")},
      {"void without RRN: technical cancel",
       kReceipt,
       "0",
       Tx("void", {Op("P1", "pay", "12.5", "confirmed", "A")}),
       {"1 27 1250 17"},
       Sale("void", "voided", "27", "1250")},
      {"void whose RRN= is followed by /: technical cancel",
       kReceipt,
       "0",
       Tx("void", {Op("P1", "pay", "12.5", "confirmed", "RRN=|X")}),
       {"1 27 1250 17"},
       Sale("void", "voided", "27", "1250")},
      {"void of -1250: a sale of 1250, voided",
       kReceipt,
       "0",
       Tx("void", {Op("P1", "pay", "-12.5", "confirmed")}),
       {"1 1 1250 17"},
       Sale("void", "voided", "1", "1250")},
      {"authorize of 0: the void way, confirmed",
       kReceipt,
       "0",
       Tx("authorize", {Op("P1", "pay", "0")}),
       {"1 27 0 17"},
       Answer(Root("authorize", 0, 0, ""), ReceiptBlock("27", "0"),
              "    <AUTHOPERATION payId=\"P1\" transactionStatus=\"confirmed\" "
              "transactionNumber=\"123\" extIntegerInfo=\"123456789012\" payTransType=\"pay\" "
              "cardNum=\"427638******1234\" authCode=\"A1B2C3\" owner=\"IVANOV IVAN\" "
              "needAskBeforePrint=\"0\" needAfterPrint=\"0\">\n"
              "      <EXTTRANSACTIONINFO>\n"
              "        <EXTTRANSACTIONINFOPART value=\"RRN=123456789012\"/>\n"
              "      </EXTTRANSACTIONINFO>\n"
              "    </AUTHOPERATION>\n")},
      {"the terminal's total replaces the request's amount",
       kReceipt + ResultLine("D0", "1199"),
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Answer(Root("authorize", 0, 0, ""), ReceiptBlock("1", "1250"),
              TerminalOp("P1", "confirmed", "pay", "11.99"))},
      {"discount X150 with the request's discount operation",
       kReceipt + ResultLine("X150", "{amount}"),
       "0",
       Tx("authorize", {Op("D1", "discount", "1"), pay}),
       {"1 1 1250 17"},
       Answer(Root("authorize", 0, 0, ""), ReceiptBlock("1", "1250"),
              TerminalOp("P1", "confirmed") + discountFromTerminal)},
      {"discount X150 of a void without a request discount: a new identifier",
       kReceipt + ResultLine("X150", "{amount}"),
       "0",
       Tx("void", {confirmedPay}),
       {"1 2 1250 17 123456789012"},
       Answer(Root("void", 0, 0, ""), ReceiptBlock("2", "1250"),
              TerminalOp("P1", "voided") + TerminalOp(kRigGuid, "voided", "discount", "1.5"))},
      {"discount field empty: the request's discount with the final status",
       kReceipt + ResultLine("", "{amount}"),
       "0",
       Tx("authorize", {pay, Op("D1", "discount", "1")}),
       {"1 1 1250 17"},
       Answer(Root("authorize", 0, 0, ""), ReceiptBlock("1", "1250"),
              TerminalOp("P1", "confirmed") +
                  "    <AUTHOPERATION payId=\"D1\" transactionStatus=\"confirmed\" value=\"1\" "
                  "transactionNumber=\"17\" extIntegerInfo=\"5\" payTransType=\"discount\" "
                  "needAskBeforePrint=\"0\" needAfterPrint=\"0\"/>\n")},
      {"discount field of one character: no discount",
       kReceipt + ResultLine("D", "{amount}"),
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"discount field X-150: no discount",
       kReceipt + ResultLine("X-150", "{amount}"),
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"guests sent with a sale",
       kReceipt,
       "1",
       Tx("authorize", {pay}, guests4),
       {"1 1 1250 17 {#guest=4}"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"guests not sent with a void",
       kReceipt,
       "1",
       Tx("void", {confirmedPay}, guests4),
       {"1 2 1250 17 123456789012"},
       Sale("void", "voided", "2", "1250")},
      {"guests not sent when SendNumOfGuests is 0",
       kReceipt,
       "0",
       Tx("authorize", {pay}, guests4),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"no Guests element",
       kReceipt,
       "1",
       Tx("authorize", {pay}, "<Order/>"),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"Guests without count",
       kReceipt,
       "1",
       Tx("authorize", {pay}, "<Order><Guests/></Order>"),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"a guest count below 1 is not sent",
       kReceipt,
       "1",
       Tx("authorize", {pay}, "<Order><Guests count=\"-3\"/></Order>"),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"exit code 914 is a payment's success",
       kReceipt + "reply = 914 \"Partly\"\n",
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"exit code 1: the exit message, no operation",
       kReceipt + "reply = 1 \"Declined by issuer\"\n",
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Failed("authorize", 0, 1, "Declined by issuer")},
      {"exit code 5 without a message",
       kReceipt + "reply = 5\n",
       "0",
       Tx("void", {confirmedPay}),
       {"1 2 1250 17 123456789012"},
       Failed("void", 0, 5, "")},
      {"an empty receipt: one Unfiscal without lines",
       "receipt =\n",
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Answer(Root("authorize", 0, 0, ""),
              "  <PRINTUNFISCAL>\n    <Unfiscal CutAfter=\"1\" Slip=\"0\"/>\n  </PRINTUNFISCAL>\n",
              TerminalOp("P1", "confirmed"))},
      {"a receipt that cannot be fetched: success without receipt",
       "fail.zxGetAuthReceipt = 7 Printer jam\n",
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Answer(Root("authorize", 0, 0, ""), "  <PRINTUNFISCAL/>\n", TerminalOp("P1", "confirmed"))},
      {"receipt lines end at CR LF, CR or LF",
       "receipt = A\\r\\nB\\rC\\n\\nОПЛАТА №1 & <ok>\\n\n",
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Answer(Root("authorize", 0, 0, ""),
              "  <PRINTUNFISCAL>\n"
              "    <Unfiscal CutAfter=\"1\" Slip=\"0\">\n"
              "      <TextLine Text=\"A\"/>\n"
              "      <TextLine Text=\"B\"/>\n"
              "      <TextLine Text=\"C\"/>\n"
              "      <TextLine Text=\"\"/>\n"
              "      <TextLine Text=\"ОПЛАТА №1 &amp; &lt;ok&gt;\"/>\n"
              "    </Unfiscal>\n"
              "  </PRINTUNFISCAL>\n",
              TerminalOp("P1", "confirmed"))},
      {"no gateway instance",
       "fail.zxInitInstance = 5 No terminal\n",
       "0",
       Tx("authorize", {pay}),
       {},
       Failed("authorize", 1, 0, "5 (No terminal)"),
       true},
      {"the request fails",
       "fail.zxAuthRequest = 6 Line busy\n",
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Failed("authorize", 1, 0, "6 (Line busy)")},
      {"the result cannot be fetched",
       "fail.zxGetAuthResult = 8 No result\n",
       "0",
       Tx("void", {confirmedPay}),
       {"1 2 1250 17 123456789012"},
       Failed("void", 2, 0, "8 (No result)")},
      {"authorize of a negative value: the void way, confirmed",
       kReceipt,
       "0",
       Tx("authorize", {Op("P1", "pay", "-12.5", "created", "RRN=123456789012")}),
       {"1 2 1250 17 123456789012"},
       Sale("authorize", "confirmed", "2", "1250")},
      {"void of -1250 is a sale: guests sent",
       kReceipt,
       "1",
       Tx("void", {Op("P1", "pay", "-12.5", "confirmed")}, guests4),
       {"1 1 1250 17 {#guest=4}"},
       Sale("void", "voided", "1", "1250")},
      {"a guest count that is not an integer is not read for a void",
       kReceipt,
       "1",
       Tx("void", {confirmedPay}, "<Order><Guests count=\"x\"/></Order>"),
       {"1 2 1250 17 123456789012"},
       Sale("void", "voided", "2", "1250")},
      {"exit code 3 is a payment's success",
       kReceipt + "reply = 3 \"Done\"\n",
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"exit code 20 is a payment's success",
       kReceipt + "reply = 20\n",
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Sale("authorize", "confirmed", "1", "1250")},
      {"exit code 959 is a payment's success",
       kReceipt + "reply = 959\n",
       "0",
       Tx("void", {confirmedPay}),
       {"1 2 1250 17 123456789012"},
       Sale("void", "voided", "2", "1250")},
      {"no terminal transaction number and no reference number: the request's number, no ext info",
       kReceipt + "result = 1,0,1,N/A,427638******1234,,,D0,{amount},,,,IVANOV IVAN,,,,A1B2C3,\n",
       "0",
       Tx("void", {confirmedPay}),
       {"1 2 1250 17 123456789012"},
       Answer(Root("void", 0, 0, ""), ReceiptBlock("2", "1250"),
              "    <AUTHOPERATION payId=\"P1\" transactionStatus=\"voided\" value=\"12.5\" "
              "transactionNumber=\"17\" extIntegerInfo=\"0\" payTransType=\"pay\" "
              "cardNum=\"427638******1234\" authCode=\"A1B2C3\" owner=\"IVANOV IVAN\" "
              "needAskBeforePrint=\"0\" needAfterPrint=\"0\"/>\n")},
      {"a transaction number beyond 32 bits and a reference number that is no integer",
       kReceipt + "result = 1,0,1,4294967296,427638******1234,,,D0,{amount},,,,IVANOV "
                  "IVAN,,,,A1B2C3,AB12\n",
       "0",
       Tx("authorize", {pay}),
       {"1 1 1250 17"},
       Answer(Root("authorize", 0, 0, ""), ReceiptBlock("1", "1250"),
              "    <AUTHOPERATION payId=\"P1\" transactionStatus=\"confirmed\" value=\"12.5\" "
              "transactionNumber=\"17\" extIntegerInfo=\"0\" payTransType=\"pay\" "
              "cardNum=\"427638******1234\" authCode=\"A1B2C3\" owner=\"IVANOV IVAN\" "
              "needAskBeforePrint=\"0\" needAfterPrint=\"0\">\n"
              "      <EXTTRANSACTIONINFO>\n"
              "        <EXTTRANSACTIONINFOPART value=\"RRN=AB12\"/>\n"
              "      </EXTTRANSACTIONINFO>\n"
              "    </AUTHOPERATION>\n")},
  };
}

TEST(Proto, TransactionsAgainstTheSimulator) {
  for (const TransactionCase& c : TransactionCases()) {
    SCOPED_TRACE(c.name);
    // A new rig for each case is essential, since the journal and the list of calls grow over the
    // life of a rig and would otherwise still hold the lines of earlier cases.
    ProtoRig rig({.sim = c.sim, .sendGuests = c.sendGuests});
    EXPECT_EQ(rig.Transaction(c.request), c.answer);
    EXPECT_EQ(rig.Gateway().Journal(), c.journal);
    // Runs after the transaction has returned, and also for the failing cases: an instance must be
    // released when the request or the fetching of its result fails, not just after a success.
    ExpectAllReleased(rig.Gateway(), c.initFails);
  }
}

// Shared by the menu and the shift tests, which use the parameter differently: the first pastes it
// as raw attribute text into the element, the second passes it as the terminalId.
struct ServiceCase {
  const char* name;
  std::string sim;
  std::string parameter;  // the attribute as written, or empty for none
  Lines journal;
  std::string answer;
};

// Service answers never list operations and carry no order number. The hard code comes last here,
// unlike in Root, because it is 0 in nearly all cases; take care not to swap the two codes.
std::string ServiceAnswer(const std::string& task, int soft, const std::string& text,
                          const std::string& print, int hard = 0) {
  return AnswerText(Root(task, hard, soft, text, false) + print + "</AUTHTRANSACTIONRESULT>");
}

// The parameter alone picks the operation: 0, 1, 2 and 3 send the codes 4, 5, 35 and 36. It is
// read as an integer with leading blanks and $ for hexadecimal, so "  $2" is item 2 even beside
// the operationId of item 0. The value 256 must stay unknown, though it would become 0 if cut to
// eight bits. Exit codes 3, 20 and 959 count as success as for payments, but 914 does not and is
// reported as the soft code.
TEST(Proto, MenuOperationsAgainstTheSimulator) {
  // The unknown parameter is appended just as it was received, so an empty and an absent one give
  // the same text. Such a request ends with soft code 1 before anything is sent to the terminal.
  const std::string unknown = "Unknown menu: ";
  const std::vector<ServiceCase> cases = {
      {"0: totals reconciliation",
       kReceipt,
       "parameter=\"0\"",
       {"1 4 0 0"},
       ServiceAnswer("menuOperation", 0, "", ReceiptBlock("4", "0"))},
      {"1: work key",
       kReceipt,
       "parameter=\"1\"",
       {"1 5 0 0"},
       ServiceAnswer("menuOperation", 0, "", ReceiptBlock("5", "0"))},
      {"2: parameters",
       kReceipt,
       "parameter=\"2\"",
       {"1 35 0 0"},
       ServiceAnswer("menuOperation", 0, "", ReceiptBlock("35", "0"))},
      {"3: software",
       kReceipt,
       "parameter=\"3\"",
       {"1 36 0 0"},
       ServiceAnswer("menuOperation", 0, "", ReceiptBlock("36", "0"))},
      {"4",
       kReceipt,
       "parameter=\"4\"",
       {},
       ServiceAnswer("menuOperation", 1, unknown + "4", "  <PRINTUNFISCAL/>\n")},
      {"-1",
       kReceipt,
       "parameter=\"-1\"",
       {},
       ServiceAnswer("menuOperation", 1, unknown + "-1", "  <PRINTUNFISCAL/>\n")},
      {"256",
       kReceipt,
       "parameter=\"256\"",
       {},
       ServiceAnswer("menuOperation", 1, unknown + "256", "  <PRINTUNFISCAL/>\n")},
      {"empty",
       kReceipt,
       "parameter=\"\"",
       {},
       ServiceAnswer("menuOperation", 1, unknown, "  <PRINTUNFISCAL/>\n")},
      {"absent",
       kReceipt,
       "",
       {},
       ServiceAnswer("menuOperation", 1, unknown, "  <PRINTUNFISCAL/>\n")},
      {"text",
       kReceipt,
       "parameter=\"two &amp; more\"",
       {},
       ServiceAnswer("menuOperation", 1, unknown + "two &amp; more", "  <PRINTUNFISCAL/>\n")},
      {"the item by the parameter alone, read by the integer syntax",
       kReceipt,
       "operationId=\"{6EA1ECE2-A305-4BB4-A2BA-0E2874076A83}\" parameter=\"  $2\"",
       {"1 35 0 0"},
       ServiceAnswer("menuOperation", 0, "", ReceiptBlock("35", "0"))},
      {"exit code 914 is no service success",
       kReceipt + "reply = 914 \"Not now\"\n",
       "parameter=\"1\"",
       {"1 5 0 0"},
       ServiceAnswer("menuOperation", 914, "Not now", "  <PRINTUNFISCAL/>\n")},
      {"exit code 1",
       kReceipt + "reply = 1 \"Refused\"\n",
       "parameter=\"2\"",
       {"1 35 0 0"},
       ServiceAnswer("menuOperation", 1, "Refused", "  <PRINTUNFISCAL/>\n")},
      {"exit code 959 is a service success",
       kReceipt + "reply = 959\n",
       "parameter=\"3\"",
       {"1 36 0 0"},
       ServiceAnswer("menuOperation", 0, "", ReceiptBlock("36", "0"))},
      {"exit code 3 is a service success",
       kReceipt + "reply = 3\n",
       "parameter=\"0\"",
       {"1 4 0 0"},
       ServiceAnswer("menuOperation", 0, "", ReceiptBlock("4", "0"))},
      {"exit code 20 is a service success",
       kReceipt + "reply = 20\n",
       "parameter=\"1\"",
       {"1 5 0 0"},
       ServiceAnswer("menuOperation", 0, "", ReceiptBlock("5", "0"))},
  };
  for (const ServiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProtoRig rig({.sim = c.sim});
    // The parameter may hold several attributes or none; with an empty string the element becomes
    // <MENUOPERATION />, which is the case of an absent parameter.
    EXPECT_EQ(rig.Menu("<MENUOPERATION " + c.parameter + "/>"), c.answer);
    EXPECT_EQ(rig.Gateway().Journal(), c.journal);
    ExpectAllReleased(rig.Gateway());
  }
}

// Closing the shift sends the same request as menu item 0, code 4 with amount 0, and judges exit
// codes by the service rules, so 914 is a refusal. A receipt that cannot be fetched leaves the
// success standing with an empty print block, while a result that cannot be fetched is hard error
// 2, since the outcome is then unknown.
TEST(Proto, CloseShiftAgainstTheSimulator) {
  const std::vector<ServiceCase> cases = {
      {"success, whatever the terminalId",
       kReceipt,
       "T-9",
       {"1 4 0 0"},
       ServiceAnswer("closeShift", 0, "", ReceiptBlock("4", "0"))},
      {"exit code 914",
       kReceipt + "reply = 914 \"Not now\"\n",
       "",
       {"1 4 0 0"},
       ServiceAnswer("closeShift", 914, "Not now", "  <PRINTUNFISCAL/>\n")},
      {"a receipt that cannot be fetched",
       "fail.zxGetAuthReceipt = 7 Printer jam\n",
       "",
       {"1 4 0 0"},
       ServiceAnswer("closeShift", 0, "", "  <PRINTUNFISCAL/>\n")},
      {"the result cannot be fetched",
       "fail.zxGetAuthResult = 8 No result\n",
       "",
       {"1 4 0 0"},
       ServiceAnswer("closeShift", 0, "8 (No result)", "  <PRINTUNFISCAL/>\n", 2)},
  };
  for (const ServiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProtoRig rig({.sim = c.sim});
    EXPECT_EQ(rig.CloseShift(c.parameter), c.answer);
    EXPECT_EQ(rig.Gateway().Journal(), c.journal);
    ExpectAllReleased(rig.Gateway());
  }
}

// Stands in for the identifier source where none can be made; it throws and never returns a value.
// Tests use it both to provoke the error and to prove that the source is not asked.
std::string FailingGuid() { throw Exception("no randomness"); }

struct EscapingCase {
  const char* name;
  std::string sendGuests;
  TProto::TGuidSource guid;
  std::string request;
  std::string message;
};

// These errors leave Transaction as exceptions instead of being recorded in the answer. The
// smallest amount, -92233720368547758.08, is -9223372036854775808 in minor units, and its positive
// counterpart does not fit 64 bits. The identifier for a possible discount is made before the
// terminal is called, although the discount is known only from the result; a failure after the
// call would lose the outcome of a payment already made.
TEST(Proto, ErrorsThatEscapeComeBeforeAnyGatewayCall) {
  const std::string pay = Op("P1", "pay", "12.5");
  const std::vector<EscapingCase> cases = {
      {"void of the smallest amount", "0", &RigGuid,
       Tx("void", {Op("P1", "pay", "-92233720368547758.08", "confirmed")}), "Integer overflow"},
      {"authorize of the smallest amount", "0", &RigGuid,
       Tx("authorize", {Op("P1", "pay", "-92233720368547758.08")}), "Integer overflow"},
      {"a guest count that is not an integer", "1", &RigGuid,
       Tx("authorize", {pay}, "<Order><Guests count=\"4a\"/></Order>"),
       "Attribute count: '4a' is not a valid integer value"},
      {"an empty guest count", "1", &RigGuid,
       Tx("authorize", {pay}, "<Order><Guests count=\"\"/></Order>"),
       "Attribute count: '' is not a valid integer value"},
      {"a guest count beyond 32 bits", "1", &RigGuid,
       Tx("authorize", {pay}, "<Order><Guests count=\"2147483648\"/></Order>"),
       "Range check error"},
      {"no identifier for a discount", "0", &FailingGuid, Tx("authorize", {pay}), "no randomness"},
  };
  for (const EscapingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The simulator would grant a discount of 150 if a request got through, so the case with the
    // failing source really is one in which a new identifier would be needed.
    ProtoRig rig({.sim = kReceipt + ResultLine("X150", "{amount}"),
                  .sendGuests = c.sendGuests,
                  .guid = c.guid});
    try {
      rig.Transaction(c.request);
      // Without this line a transaction that returns normally would let the case pass, as the
      // comparison of the message sits in the handler.
      ADD_FAILURE() << "no error escaped";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_TRUE(rig.Answer().Operations().empty());
    // An empty journal alone would not prove that the gateway was left untouched, because a failed
    // instance creation leaves the journal empty as well. The count of creation calls closes that
    // gap.
    EXPECT_EQ(Count(rig.Gateway().Calls(), "zxInitInstance"), 0u);
    EXPECT_TRUE(rig.Gateway().Journal().empty());
  }
}

// The request's discount operation names the terminal's discount, so no new
// identifier is asked for and a source that cannot make one is no fault.
TEST(Proto, ARequestDiscountNeedsNoNewIdentifier) {
  ProtoRig rig({.sim = kReceipt + ResultLine("X150", "{amount}"), .guid = &FailingGuid});
  // The payment comes first in the answer although the request lists the discount first. The value
  // 1.5 is the terminal's and replaces the 1 of the request.
  EXPECT_EQ(
      rig.Transaction(Tx("authorize", {Op("D1", "discount", "1"), Op("P1", "pay", "12.5")})),
      Answer(Root("authorize", 0, 0, ""), ReceiptBlock("1", "1250"),
             TerminalOp("P1", "confirmed") + TerminalOp("D1", "confirmed", "discount", "1.5")));
  EXPECT_EQ(rig.Gateway().Journal(), Lines{"1 1 1250 17"});
}

// The message test catches the common base class, so the exact classes are pinned here for callers
// that tell them apart. Guests must be switched on, or the sales would not read the count at all.
// One rig serves all three requests, which also shows that it still takes requests after an
// exception.
TEST(Proto, EscapingErrorsHaveTheirOwnClasses) {
  ProtoRig rig({.sendGuests = "1"});
  EXPECT_THROW(rig.Transaction(Tx("void", {Op("P1", "pay", "-92233720368547758.08", "confirmed")})),
               EIntOverflow);
  EXPECT_THROW(rig.Transaction(
                   Tx("authorize", {Op("P1", "pay", "1")}, "<Order><Guests count=\"x\"/></Order>")),
               EConvertError);
  // The value is one below the smallest 32-bit integer, -2147483648. It is a well-formed integer,
  // hence a range error and not a conversion error, and the range is checked before the rule that
  // counts below 1 are simply not sent.
  EXPECT_THROW(rig.Transaction(Tx("authorize", {Op("P1", "pay", "1")},
                                  "<Order><Guests count=\"-2147483649\"/></Order>")),
               ERangeError);
}

// The parameter of each menu item is what comes back in a menu operation and selects the request,
// so the numbers here and in the menu test must change together. The answer is written at
// creation, before any request, and has no order number but the protocol and library versions.
TEST(Proto, CreationWritesTheServiceMenu) {
  ProtoRig rig({});
  EXPECT_EQ(
      rig.InitAnswer(),
      AnswerText("<AUTHTRANSACTIONRESULT task=\"init\" hardErrorCode=\"0\" softErrorCode=\"0\" "
                 "errorText=\"\" protocolVersion=\"12\" dllVersion=\"7.55.19.0\">\n"
                 "  <OPTIONS>\n"
                 "    <OPTION Name=\"discount\"/>\n"
                 "    <OPTION Name=\"SeqTransactionID\"/>\n"
                 "  </OPTIONS>\n"
                 "  <MENU>\n"
                 "    <MENUITEM caption=\"СВЕРКА ИТОГОВ\" "
                 "operationId=\"{6EA1ECE2-A305-4BB4-A2BA-0E2874076A83}\" parameter=\"0\"/>\n"
                 "    <MENUITEM caption=\"ЗАПРОС РАБОЧЕГО КЛЮЧА\" "
                 "operationId=\"{BF44BB11-BA14-4789-AAF5-0F675E369AF2}\" parameter=\"1\"/>\n"
                 "    <MENUITEM caption=\"ЗАГРУЗКА ПАРАМЕТРОВ\" "
                 "operationId=\"{A31FD621-79A4-4760-9ED0-67CBD85BDC26}\" parameter=\"2\"/>\n"
                 "    <MENUITEM caption=\"ЗАГРУЗКА ПО НА ПИНПАД\" "
                 "operationId=\"{257761BF-7751-40B3-8E18-B563365690CD}\" parameter=\"3\"/>\n"
                 "  </MENU>\n"
                 "</AUTHTRANSACTIONRESULT>"));
}

// A missing library does not stop the creation: the reason, with the full path, is recorded as a
// soft error in the first answer, and the menu is still written. Later requests each report a hard
// error 1 with a shorter text that names just the library.
TEST(Proto, ALibraryThatCannotBeLoaded) {
  ProtoRig rig({.library = false});
  const std::string notFound = "Library file " + rig.EmptyFolder() + "zorbixssl.dll is not found";
  const std::string init = rig.InitAnswer();
  EXPECT_NE(init.find("softErrorCode=\"1\" errorText=\"" + notFound + "\""), std::string::npos)
      << init;
  // Looks for the last menu item and the closing tag in the raw answer, hence the CR LF and the
  // tab that other tests leave to AnswerText. Finding the end of the menu shows that it was not
  // cut short by the load error.
  EXPECT_NE(init.find("parameter=\"3\"/>\r\n\t</MENU>"), std::string::npos) << init;
  EXPECT_EQ(rig.Transaction(Tx("authorize", {Op("P1", "pay", "12.5")})),
            Failed("authorize", 1, 0, "The gateway library zorbixssl.dll is not available"));
  EXPECT_EQ(rig.CloseShift(""),
            ServiceAnswer("closeShift", 0, "The gateway library zorbixssl.dll is not available",
                          "  <PRINTUNFISCAL/>\n", 1));
  EXPECT_TRUE(rig.Gateway().Calls().empty());
}

// A total must be an integer in minor units, so "12.50" is refused, a warning is logged and the
// payment still succeeds. The request asks for 12.34 rather than 12.50 so that the value in the
// answer shows which of the two amounts was used.
TEST(Proto, ATotalThatIsNotAnIntegerKeepsTheRequestsAmount) {
  ProtoRig rig({.sim = kReceipt + ResultLine("D0", "12.50")});
  EXPECT_EQ(rig.Transaction(Tx("authorize", {Op("P1", "pay", "12.34")})),
            Answer(Root("authorize", 0, 0, ""), ReceiptBlock("1", "1234"),
                   TerminalOp("P1", "confirmed", "pay", "12.34")));
  const Lines log = rig.LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "WRN Wrong total amount format 12.50 in AuthResult"),
            log.end());
}

TEST(Proto, ANewDiscountGetsARandomRegistryGuid) {
  ProtoRig rig({.sim = kReceipt + ResultLine("X150", "{amount}"), .guid = nullptr});
  const std::string answer = rig.Transaction(Tx("authorize", {Op("P1", "pay", "12.5")}));
  // The fatal form of the check stops the test here if the discount is not in the answer; going on
  // would read past the end of the list in the next step. Operation 0 is the payment and operation
  // 1 the discount.
  ASSERT_EQ(rig.Answer().Operations().size(), 2u);
  const std::string payId = rig.Answer().Operations()[1]->FPayId;
  EXPECT_TRUE(IsNewGuid(payId)) << payId;
  // With no source given the identifier differs from run to run, so the expected text is built
  // with the one just read from the answer object. The comparison then proves that the object and
  // the written text carry the same identifier.
  EXPECT_EQ(answer, Answer(Root("authorize", 0, 0, ""), ReceiptBlock("1", "1250"),
                           TerminalOp("P1", "confirmed") +
                               TerminalOp(payId, "confirmed", "discount", "1.5")));
}

// Two requests on one rig: an operation or receipt left over from the sale would appear in the
// void's answer and break the exact comparison.
TEST(Proto, EachRequestStartsFromAClearedAnswer) {
  ProtoRig rig({.sim = kReceipt});
  rig.Transaction(Tx("authorize", {Op("P1", "pay", "12.5")}));
  EXPECT_EQ(rig.Transaction(Tx("void", {Op("P1", "pay", "12.5", "confirmed", "RRN=123456789012")})),
            Sale("void", "voided", "2", "1250"));
  // The journal, unlike the answer, keeps growing, so both requests are listed in order. The
  // parentheses around the list are needed because the macro would otherwise take the comma
  // between the two lines as the end of an argument.
  EXPECT_EQ(rig.Gateway().Journal(), (Lines{"1 1 1250 17", "1 2 1250 17 123456789012"}));
}

}  // namespace
}  // namespace tarnex::test
