/*
 * Checks how request objects are filled from parsed XML. Each test parses a text into an
 * XmlDocument and hands its root to a constructor, which copies attributes and child elements into
 * public fields. Bad attribute values do not throw: the constructor stops and leaves a message in
 * FReadError for an operation or FParseError for a transaction, where an empty string means
 * success. An amount too large to hold is different and leaves the constructor as an exception.
 * Since reading stops midway, fields filled before the failure keep their values and later ones
 * stay at their defaults.
 */
#include "xml/uqvXMLrequest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/uExceptions.h"
#include "support/uXmlDom.h"

namespace tarnex {
namespace {

// A valid AUTHOPERATION with `extra` appended to its attributes and
// `children` as its content.
std::string Operation(const std::string& attrs = "", const std::string& children = "") {
  // The required attributes are fixed here, so attrs should carry only others; repeating one would
  // make the element malformed XML.
  return "<AUTHOPERATION payId='P1' transactionStatus='created' value='12.50' "
         "transactionNumber='17' extIntegerInfo='99' inputType='kbd' " +
         attrs + ">" + children + "</AUTHOPERATION>";
}

// The document is destroyed on return, so the tests also rely on the result holding nothing that
// points into it. EXPECT is used because ASSERT can't be used in a function that returns a value.
std::unique_ptr<TAuthTransaction> Transaction(const std::string& text) {
  XmlDocument doc;
  EXPECT_EQ(doc.Parse(text), "");
  return std::make_unique<TAuthTransaction>(doc.Root());
}

std::unique_ptr<TAuthOperation> ParseOperation(const std::string& text) {
  XmlDocument doc;
  EXPECT_EQ(doc.Parse(text), "");
  return std::make_unique<TAuthOperation>(doc.Root());
}

// The amount is kept as an integer number of hundredths, so '12.50' becomes 1250. The upper-case
// DISCOUNT shows that enum attributes go through the case-folding lookup.
TEST(AuthOperation, ReadsEveryField) {
  auto op = ParseOperation(
      Operation("currencyId='643' payTransType='DISCOUNT' cardNum='4111****1111' authCode='A1'",
                "<EXTTRANSACTIONINFO><EXTTRANSACTIONINFOPART value='x'/></EXTTRANSACTIONINFO>"));
  EXPECT_EQ(op->FReadError, "");
  EXPECT_EQ(op->FPayId, "P1");
  EXPECT_EQ(op->FTransactionStatus, TTransactionStatus::Created);
  EXPECT_EQ(op->FValue, 1250);
  EXPECT_EQ(op->FTransactionNumber, 17);
  EXPECT_EQ(op->FExtIntegerInfo, 99);
  EXPECT_EQ(op->FInputType, TInputType::Kbd);
  EXPECT_EQ(op->FCurrencyId, "643");
  EXPECT_EQ(op->FPayTransType, TPayTransType::Discount);
  EXPECT_EQ(op->FCardNum, "4111****1111");
  EXPECT_EQ(op->FAuthCode, "A1");
  EXPECT_EQ(op->FExtInfo, "x");
}

// The rows pin the reading order: payId, transactionStatus, value, transactionNumber,
// extIntegerInfo, inputType. Several rows carry a second bad attribute further on, such as value
// '1,5' followed by transactionNumber 'x', and only the earlier one may be reported. Changing the
// order in the constructor changes which message a sender gets.
TEST(AuthOperation, FirstFailureWinsAndEndsTheReading) {
  struct Case {
    std::string attrs;
    std::string error;
  };
  const std::string ok =
      "payId='P' transactionStatus='created' value='1' transactionNumber='1' "
      "extIntegerInfo='1' inputType='xml'";
  const Case cases[] = {
      {"transactionStatus='created' transactionNumber='1' extIntegerInfo='1' inputType='xml'",
       "payId - attribute must be non-empty : "},
      {"payId='P' transactionStatus='bad' value='1,5' transactionNumber='1' "
       "extIntegerInfo='1' inputType='xml'",
       "transactionStatus - attribute have unknow value : bad"},
      {"payId='P' transactionStatus='created' value='1,5' transactionNumber='x' "
       "extIntegerInfo='1' inputType='xml'",
       "value - attribute have not amount value : 1,5"},
      {"payId='P' transactionStatus='created' value='1' transactionNumber='12a' "
       "extIntegerInfo='y' inputType='xml'",
       "transactionNumber - attribute have not integer value : 12a"},
      {"payId='P' transactionStatus='created' value='1' transactionNumber='1' "
       "extIntegerInfo='$' inputType='none'",
       "extIntegerInfo - attribute have not integer value : $"},
      {"payId='P' transactionStatus='created' value='1' transactionNumber='1' "
       "extIntegerInfo='1'",
       "inputType - attribute have unknow value : "},
      {ok, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attrs);
    XmlDocument doc;
    // The optional attributes and the info part are added to each row as probes: they are well
    // formed, so an empty field afterwards can only mean that reading stopped.
    ASSERT_EQ(doc.Parse("<AUTHOPERATION " + c.attrs +
                        " currencyId='C' cardNum='N'><EXTTRANSACTIONINFO>"
                        "<EXTTRANSACTIONINFOPART value='e'/></EXTTRANSACTIONINFO>"
                        "</AUTHOPERATION>"),
              "");
    TAuthOperation op(doc.Root());
    EXPECT_EQ(op.FReadError, c.error);
    // Nothing after the failing attribute is read.
    EXPECT_EQ(op.FCurrencyId, c.error.empty() ? "C" : "");
    EXPECT_EQ(op.FCardNum, c.error.empty() ? "N" : "");
    EXPECT_EQ(op.FExtInfo, c.error.empty() ? "e" : "");
  }
}

// An unknown payTransType falls back to None instead of raising an error, unlike transactionStatus
// and inputType. The value ' pay' shows that a leading space is enough to miss.
TEST(AuthOperation, OptionalAttributesNeverFail) {
  for (const char* type : {"payTransType='refund'", "payTransType=''", "payTransType=' pay'", ""}) {
    SCOPED_TRACE(type);
    auto op = ParseOperation(Operation(type));
    EXPECT_EQ(op->FReadError, "");
    EXPECT_EQ(op->FPayTransType, TPayTransType::None);
    EXPECT_EQ(op->FCurrencyId, "");
    EXPECT_EQ(op->FCardNum, "");
    EXPECT_EQ(op->FAuthCode, "");
  }
}

// Parts are joined with '/', and empty or missing values add neither text nor separator, so A, '',
// none, B gives "A/B". Values are neither trimmed nor escaped: ' a ' and '/' give " a //", and a
// single part 'A/B' looks the same as two parts, so the joined text can't be split back reliably.
TEST(AuthOperation, ExtInfoJoinsTheNonEmptyParts) {
  struct Case {
    std::string content;
    std::string extInfo;
  };
  auto parts = [](const std::string& inner) {
    return "<EXTTRANSACTIONINFO>" + inner + "</EXTTRANSACTIONINFO>";
  };
  const Case cases[] = {
      {"", ""},
      {parts(""), ""},
      {parts("<EXTTRANSACTIONINFOPART value='A'/><EXTTRANSACTIONINFOPART value=''/>"
             "<EXTTRANSACTIONINFOPART/><EXTTRANSACTIONINFOPART value='B'/>"),
       "A/B"},
      {parts("<EXTTRANSACTIONINFOPART value='A/B'/>"), "A/B"},
      {parts("<EXTTRANSACTIONINFOPART value=' a '/><EXTTRANSACTIONINFOPART value='/'/>"), " a //"},
      {parts("<EXTTRANSACTIONINFOPART value=''/>"), ""},
      // Only direct parts of the first EXTTRANSACTIONINFO count.
      {parts("<g><EXTTRANSACTIONINFOPART value='deep'/></g><EXTTRANSACTIONINFOPART value='A'/>") +
           parts("<EXTTRANSACTIONINFOPART value='second'/>"),
       "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    auto op = ParseOperation(Operation("", c.content));
    EXPECT_EQ(op->FReadError, "");
    EXPECT_EQ(op->FExtInfo, c.extInfo);
  }
}

// Line breaks in PRINTTEXT must arrive as CR LF, not reduced to LF. Operations keep their document
// order.
TEST(AuthTransaction, ReadsEveryField) {
  auto t = Transaction(
      "<AUTHTRANSACTION terminalId='T1' task='Authorize' afterPrint='1' orderId='O-7' "
      "terminalPrintDetailIdent='D'><PRINTTEXT>line 1\r\nline 2</PRINTTEXT>"
      "<Order><Guests count='4'/></Order><AUTHOPERATIONS>" +
      Operation("payTransType='pay'") + Operation("payTransType='discount'") +
      "</AUTHOPERATIONS></AUTHTRANSACTION>");
  EXPECT_EQ(t->FParseError, "");
  EXPECT_EQ(t->FTerminalId, "T1");
  EXPECT_EQ(t->FTask, TAuthTask::Authorize);
  EXPECT_TRUE(t->FAfterPrint);
  EXPECT_EQ(t->FOrderId, "O-7");
  EXPECT_EQ(t->FTerminalPrintDetailIdent, "D");
  EXPECT_EQ(t->FPrintText, "line 1\r\nline 2");
  ASSERT_EQ(t->FOperations.size(), 2u);
  EXPECT_EQ(t->FOperations[0]->FPayTransType, TPayTransType::Pay);
  EXPECT_EQ(t->FOperations[1]->FPayTransType, TPayTransType::Discount);
  // FOrder converts to true only when the request had an Order element, so test it before using
  // Element(). AttrInt64 delivers the number through its last argument and returns an error text,
  // empty on success.
  ASSERT_TRUE(t->FOrder);
  std::int64_t guests = 0;
  EXPECT_EQ(t->FOrder.Element().Child("Guests").AttrInt64("count", 0, guests), "");
  EXPECT_EQ(guests, 4);
}

// The inner scope destroys the document before the order is read, so FOrder must own a deep copy,
// children included. With two Order elements the first one is taken.
TEST(AuthTransaction, OrderCopyOutlivesTheRequestDocument) {
  std::unique_ptr<TAuthTransaction> t;
  {
    XmlDocument doc;
    ASSERT_EQ(doc.Parse("<AUTHTRANSACTION task='authorize'><Order a='1'><Guests count='3'/>"
                        "</Order><Order a='2'/></AUTHTRANSACTION>"),
              "");
    t = std::make_unique<TAuthTransaction>(doc.Root());
  }
  XmlElement order = t->FOrder.Element();
  EXPECT_EQ(order.Attr("a"), "1");
  EXPECT_EQ(order.Child("Guests").Attr("count"), "3");
}

// Reading follows the constructor's order, not the order in the text: orderId is written before
// terminalId in these rows, yet only terminalId is filled. In the last row the message has two
// spaces after the colon, one from the message and one from the untrimmed value.
TEST(AuthTransaction, TaskFailureEndsTheReading) {
  struct Case {
    std::string root;
    std::string error;
  };
  const Case cases[] = {
      {"<AUTHTRANSACTION orderId='O' terminalId='T'>", "task - attribute have unknow value : "},
      {"<AUTHTRANSACTION task='sale' orderId='O' terminalId='T'>",
       "task - attribute have unknow value : sale"},
      {"<AUTHTRANSACTION task=' void' orderId='O' terminalId='T'>",
       "task - attribute have unknow value :  void"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    auto t = Transaction(c.root + "<Order/><AUTHOPERATIONS>" + Operation() +
                         "</AUTHOPERATIONS></AUTHTRANSACTION>");
    EXPECT_EQ(t->FParseError, c.error);
    EXPECT_EQ(t->FTerminalId, "T");  // read before the task
    EXPECT_EQ(t->FOrderId, "");
    EXPECT_FALSE(t->FOrder);
    EXPECT_TRUE(t->FOperations.empty());
  }
}

TEST(AuthTransaction, TaskWithCapitalIsReadUnlessTheSmallFormIsNamed) {
  auto capital = Transaction("<AUTHTRANSACTION Task='void'/>");
  EXPECT_EQ(capital->FParseError, "");
  EXPECT_EQ(capital->FTask, TAuthTask::Void);
  // The small form sits only on a child element, yet it is enough to turn off the capital fallback
  // for the root. The root's own task then counts as missing, which is why the message ends with
  // an empty value.
  auto shadowed = Transaction("<AUTHTRANSACTION Task='void'><x task='1'/></AUTHTRANSACTION>");
  EXPECT_EQ(shadowed->FParseError, "task - attribute have unknow value : ");
}

TEST(AuthTransaction, PayIdWithCapitalIsReadUnlessTheSmallFormIsNamed) {
  const std::string op =
      "<AUTHOPERATION PayId='CAP' transactionStatus='created' value='1' transactionNumber='1' "
      "extIntegerInfo='1' inputType='xml'/>";
  auto alone = Transaction("<AUTHTRANSACTION task='authorize'><AUTHOPERATIONS>" + op +
                           "</AUTHOPERATIONS></AUTHTRANSACTION>");
  EXPECT_EQ(alone->FParseError, "");
  ASSERT_EQ(alone->FOperations.size(), 1u);
  EXPECT_EQ(alone->FOperations[0]->FPayId, "CAP");

  // The second operation names payId, so the first one's PayId is no longer accepted and it fails
  // as empty. The list stops there, and the valid second operation is not added either.
  auto shadowed = Transaction("<AUTHTRANSACTION task='authorize'><AUTHOPERATIONS>" + op +
                              Operation() + "</AUTHOPERATIONS></AUTHTRANSACTION>");
  EXPECT_EQ(shadowed->FParseError,
            "AUTHOPERATIONS ~ AUTHOPERATION ~ payId - attribute must be non-empty : ");
  EXPECT_TRUE(shadowed->FOperations.empty());
}

// The operation's own message is passed up with the element path in front. Operations read before
// the failure remain in the list, so a non-empty FOperations doesn't mean success; check
// FParseError first.
TEST(AuthTransaction, FirstBadOperationStopsTheList) {
  auto t = Transaction(
      "<AUTHTRANSACTION task='authorize'><AUTHOPERATIONS>" + Operation("cardNum='first'") +
      "<AUTHOPERATION payId='P2' transactionStatus='created' value='1,5' transactionNumber='1' "
      "extIntegerInfo='1' inputType='xml'/>" +
      Operation("cardNum='third'") + "</AUTHOPERATIONS></AUTHTRANSACTION>");
  EXPECT_EQ(t->FParseError,
            "AUTHOPERATIONS ~ AUTHOPERATION ~ value - attribute have not amount value : 1,5");
  ASSERT_EQ(t->FOperations.size(), 1u);
  EXPECT_EQ(t->FOperations[0]->FCardNum, "first");
}

// Four operations are placed where they must be ignored or compete: under the root, inside a
// nested g, and in a second list. Only a and b are direct children of the first list.
TEST(AuthTransaction, OnlyTheFirstOperationsListAndItsDirectChildrenCount) {
  auto t = Transaction("<AUTHTRANSACTION task='authorize'>" + Operation("cardNum='root'") +
                       "<AUTHOPERATIONS><g>" + Operation("cardNum='deep'") + "</g>" +
                       Operation("cardNum='a'") + Operation("cardNum='b'") +
                       "</AUTHOPERATIONS><AUTHOPERATIONS>" + Operation("cardNum='second'") +
                       "</AUTHOPERATIONS></AUTHTRANSACTION>");
  EXPECT_EQ(t->FParseError, "");
  ASSERT_EQ(t->FOperations.size(), 2u);
  EXPECT_EQ(t->FOperations[0]->FCardNum, "a");
  EXPECT_EQ(t->FOperations[1]->FCardNum, "b");
}

// A missing list, an empty one and one holding only foreign elements all give the same result: no
// operations and no error.
TEST(AuthTransaction, NoOperationsIsValid) {
  for (const char* content : {"", "<AUTHOPERATIONS/>", "<AUTHOPERATIONS><x/></AUTHOPERATIONS>"}) {
    SCOPED_TRACE(content);
    auto t = Transaction(std::string("<AUTHTRANSACTION task='confirm'>") + content +
                         "</AUTHTRANSACTION>");
    EXPECT_EQ(t->FParseError, "");
    EXPECT_TRUE(t->FOperations.empty());
    EXPECT_FALSE(t->FOrder);
    EXPECT_EQ(t->FPrintText, "");
  }
}

// Any other text, 'true' included, reads as false without an error, so a mistyped flag passes
// silently.
TEST(AuthTransaction, AfterPrintIsTrueOnlyForOne) {
  struct Case {
    std::string attr;
    bool afterPrint;
  };
  const Case cases[] = {{"afterPrint='1'", true},
                        {"afterPrint='0'", false},
                        {"afterPrint='true'", false},
                        {"afterPrint=''", false},
                        {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    auto t = Transaction("<AUTHTRANSACTION task='void' " + c.attr + "/>");
    EXPECT_EQ(t->FParseError, "");
    EXPECT_EQ(t->FAfterPrint, c.afterPrint);
  }
}

// In hundredths the amount is 9223372036854775900, just above the signed 64-bit maximum of
// 9223372036854775807. The element lacks the attributes that follow value, but the exception comes
// before they are read. Callers need a handler besides checking FParseError, because no object
// exists after the throw.
TEST(AuthTransaction, AmountOverflowLeavesTheConstructor) {
  XmlDocument doc;
  ASSERT_EQ(doc.Parse("<AUTHTRANSACTION task='authorize'><AUTHOPERATIONS>" + Operation() +
                      "<AUTHOPERATION payId='P' transactionStatus='created' "
                      "value='92233720368547759'/></AUTHOPERATIONS></AUTHTRANSACTION>"),
            "");
  try {
    TAuthTransaction t(doc.Root());
    ADD_FAILURE() << "no exception";
  } catch (const EIntOverflow& e) {
    EXPECT_STREQ(e.what(), "Integer overflow");
  }
}

// Only the first DIALOGINFO is used, and the spaces in parameter are kept as written.
TEST(MenuOperation, ReadsItsAttributesAndDialog) {
  XmlDocument doc;
  ASSERT_EQ(doc.Parse("<MENUOPERATION operationId='{A}' parameter=' 5 '>"
                      "<DIALOGINFO from='01.01.25' to=''/><DIALOGINFO from='second'/>"
                      "</MENUOPERATION>"),
            "");
  TMenuOperation menu(doc.Root());
  EXPECT_EQ(menu.FOperationId, "{A}");
  EXPECT_EQ(menu.FParameter, " 5 ");
  // ASSERT stops the test here, since the next lines dereference the pointer.
  ASSERT_NE(menu.FDialogInfo, nullptr);
  EXPECT_EQ(menu.FDialogInfo->FFromValue, "01.01.25");
  EXPECT_EQ(menu.FDialogInfo->FToValue, "");
}

// Absent attributes read as empty strings, but an absent dialog is a null pointer, so test
// FDialogInfo before using it.
TEST(MenuOperation, WithoutAttributesOrDialog) {
  XmlDocument doc;
  ASSERT_EQ(doc.Parse("<MENUOPERATION/>"), "");
  TMenuOperation menu(doc.Root());
  EXPECT_EQ(menu.FOperationId, "");
  EXPECT_EQ(menu.FParameter, "");
  EXPECT_EQ(menu.FDialogInfo, nullptr);
}

}  // namespace
}  // namespace tarnex
