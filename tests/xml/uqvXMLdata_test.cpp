/*
 * Checks the whole answer document: the TAuthTransactionResult object that collects error,
 * operations, menu and receipts, and the text its ToXML writes. The task decides which parts
 * appear, so the tests fill the object, set FTask and compare complete texts. Clear brings back an
 * empty init answer, so fields must be set after it. Further tests cover single operations and
 * menu items, the rules for when one error state may replace another, and a thread that records an
 * abort while another writes.
 */
#include "xml/uqvXMLdata.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/uCommon.h"
#include "support/uXmlDom.h"
#include "xml/receipt_fixture.h"
#include "xml/uqvXMLrequest.h"

namespace tarnex {
namespace {

const std::string kDecl(XmlDeclaration);
// 0x12 is 0x10 + 0x02, bits 4 and 1; the Options test shows which name belongs to each bit.
constexpr TDriverOptions kDriverOptions = 0x12;  // discount and SeqTransactionID

// The document text of the lines given, each with its depth in TABs.
std::string Lines(const std::vector<std::pair<int, std::string>>& lines) {
  // A line break goes before each line, so the text ends without one: a line at depth 1 adds CR,
  // LF, one TAB and its text.
  std::string text = kDecl;
  for (const auto& [tabs, line] : lines) text += "\r\n" + std::string(tabs, '\t') + line;
  return text;
}

using test::Receipt;

// Builds the operation that many tests share. The value is in hundredths, so the preset 1250 is
// written as 12.5, and an empty extInfo leaves the operation without child elements.
std::unique_ptr<TAuthOperation_res> Operation(std::int64_t value = 1250,
                                              std::string extInfo = "RRN=123") {
  auto op = std::make_unique<TAuthOperation_res>("1", TTransactionStatus::Confirmed, value, 17, 123,
                                                 "XXXX1234", "A1B2C3", "", false, false,
                                                 std::move(extInfo));
  // The constructor has no argument for the type and leaves it None, which writes no payTransType
  // attribute.
  op->FPayTransType = TPayTransType::Pay;
  return op;
}

// The four service-menu items the payment protocol offers.
void AddServiceMenu(TAuthTransactionResult& answer) {
  // Each row holds caption, operation id and parameter. Captions are spelled as UTF-8 bytes, so
  // they do not depend on the encoding of the source file.
  const char* items[][3] = {
      {"\xD0\xA1\xD0\x92\xD0\x95\xD0\xA0\xD0\x9A\xD0\x90 \xD0\x98\xD0\xA2\xD0\x9E\xD0\x93\xD0\x9E"
       "\xD0\x92",
       "{6EA1ECE2-A305-4BB4-A2BA-0E2874076A83}", "0"},
      {"\xD0\x97\xD0\x90\xD0\x9F\xD0\xA0\xD0\x9E\xD0\xA1 \xD0\xA0\xD0\x90\xD0\x91\xD0\x9E\xD0\xA7"
       "\xD0\x95\xD0\x93\xD0\x9E \xD0\x9A\xD0\x9B\xD0\xAE\xD0\xA7\xD0\x90",
       "{BF44BB11-BA14-4789-AAF5-0F675E369AF2}", "1"},
      {"\xD0\x97\xD0\x90\xD0\x93\xD0\xA0\xD0\xA3\xD0\x97\xD0\x9A\xD0\x90 \xD0\x9F\xD0\x90\xD0\xA0"
       "\xD0\x90\xD0\x9C\xD0\x95\xD0\xA2\xD0\xA0\xD0\x9E\xD0\x92",
       "{A31FD621-79A4-4760-9ED0-67CBD85BDC26}", "2"},
      {"\xD0\x97\xD0\x90\xD0\x93\xD0\xA0\xD0\xA3\xD0\x97\xD0\x9A\xD0\x90 \xD0\x9F\xD0\x9E \xD0\x9D"
       "\xD0\x90 \xD0\x9F\xD0\x98\xD0\x9D\xD0\x9F\xD0\x90\xD0\x94",
       "{257761BF-7751-40B3-8E18-B563365690CD}", "3"},
  };
  for (const auto& item : items) {
    // The empty texts and the null dialog leave out purposeToLock, userRight and the DIALOGINFO
    // child.
    answer.AddMenuItem(TMenuItem_end(item[0], item[1], item[2], "", "", nullptr));
  }
}

TEST(AnswerDocument, WorkedExampleAuthorize) {
  TAuthTransactionResult answer(kDriverOptions);
  // Clear sets the task back to Init and empties the order, so it has to come before the lines
  // that fill them.
  answer.Clear();
  answer.FTask = TAuthTask::Authorize;
  answer.FOrderId = "B-17";
  answer.SetError(0, 0, "");
  ASSERT_TRUE(answer.AddOperation(Operation()));
  answer.PrintUnfiscal().AddUnfiscal(Receipt({"SALE", "TOTAL 12.50"}));
  // Spelled out as one literal, without Lines, so the line breaks and TABs are checked
  // independently of the helper. No options appear although the constructor got some: Clear
  // dropped them, and an authorize answer has no place for them.
  EXPECT_EQ(
      answer.ToXML(),
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<AUTHTRANSACTIONRESULT task=\"authorize\" hardErrorCode=\"0\" softErrorCode=\"0\" "
      "errorText=\"\" orderId=\"B-17\">\r\n"
      "\t<PRINTUNFISCAL>\r\n"
      "\t\t<Unfiscal CutAfter=\"1\" Slip=\"0\">\r\n"
      "\t\t\t<TextLine Text=\"SALE\"/>\r\n"
      "\t\t\t<TextLine Text=\"TOTAL 12.50\"/>\r\n"
      "\t\t</Unfiscal>\r\n"
      "\t</PRINTUNFISCAL>\r\n"
      "\t<AUTHOPERATIONS>\r\n"
      "\t\t<AUTHOPERATION payId=\"1\" transactionStatus=\"confirmed\" value=\"12.5\" "
      "transactionNumber=\"17\" extIntegerInfo=\"123\" payTransType=\"pay\" cardNum=\"XXXX1234\" "
      "authCode=\"A1B2C3\" needAskBeforePrint=\"0\" needAfterPrint=\"0\">\r\n"
      "\t\t\t<EXTTRANSACTIONINFO>\r\n"
      "\t\t\t\t<EXTTRANSACTIONINFOPART value=\"RRN=123\"/>\r\n"
      "\t\t\t</EXTTRANSACTIONINFO>\r\n"
      "\t\t</AUTHOPERATION>\r\n"
      "\t</AUTHOPERATIONS>\r\n"
      "</AUTHTRANSACTIONRESULT>");
}

TEST(AnswerDocument, WorkedExampleClearedWithError) {
  TAuthTransactionResult answer(kDriverOptions);
  answer.Clear();
  answer.SetError(0, 1, "TerminalXMLCall unknow input xml data type: PING");
  // A cleared answer can still report a failure. The task stays init, and the -1 and the empty
  // dllVersion show that Clear dropped the versions the constructor had set.
  EXPECT_EQ(answer.ToXML(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<AUTHTRANSACTIONRESULT task=\"init\" hardErrorCode=\"0\" softErrorCode=\"1\" "
            "errorText=\"TerminalXMLCall unknow input xml data type: PING\" "
            "protocolVersion=\"-1\" dllVersion=\"\">\r\n"
            "\t<OPTIONS/>\r\n"
            "</AUTHTRANSACTIONRESULT>");
}

// Shared start of the init answers. It stops after the options, so a test adds the menu, if there
// is one, and the closing line.
const std::string kInitHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<AUTHTRANSACTIONRESULT task=\"init\" hardErrorCode=\"0\" softErrorCode=\"0\" "
    "errorText=\"\" protocolVersion=\"12\" dllVersion=\"7.55.19.0\">\r\n"
    "\t<OPTIONS>\r\n"
    "\t\t<OPTION Name=\"discount\"/>\r\n"
    "\t\t<OPTION Name=\"SeqTransactionID\"/>\r\n"
    "\t</OPTIONS>\r\n";

TEST(AnswerDocument, WorkedExampleInitWithMenu) {
  // kInitHead contains this version as fixed text, so a new version must be entered in both;
  // stopping here names the cause before the long comparison fails.
  ASSERT_EQ(GetVersionString(), "7.55.19.0");
  // Clear is not called, as it would drop the options and versions that kInitHead expects.
  TAuthTransactionResult answer(kDriverOptions);
  AddServiceMenu(answer);
  answer.SetError(0, 0, "");
  EXPECT_EQ(
      answer.ToXML(),
      kInitHead +
          "\t<MENU>\r\n"
          "\t\t<MENUITEM caption=\"\xD0\xA1\xD0\x92\xD0\x95\xD0\xA0\xD0\x9A\xD0\x90 "
          "\xD0\x98\xD0\xA2\xD0\x9E\xD0\x93\xD0\x9E\xD0\x92\" "
          "operationId=\"{6EA1ECE2-A305-4BB4-A2BA-0E2874076A83}\" parameter=\"0\"/>\r\n"
          "\t\t<MENUITEM caption=\"\xD0\x97\xD0\x90\xD0\x9F\xD0\xA0\xD0\x9E\xD0\xA1 "
          "\xD0\xA0\xD0\x90\xD0\x91\xD0\x9E\xD0\xA7\xD0\x95\xD0\x93\xD0\x9E "
          "\xD0\x9A\xD0\x9B\xD0\xAE\xD0\xA7\xD0\x90\" "
          "operationId=\"{BF44BB11-BA14-4789-AAF5-0F675E369AF2}\" parameter=\"1\"/>\r\n"
          "\t\t<MENUITEM caption=\"\xD0\x97\xD0\x90\xD0\x93\xD0\xA0\xD0\xA3\xD0\x97\xD0\x9A"
          "\xD0\x90 \xD0\x9F\xD0\x90\xD0\xA0\xD0\x90\xD0\x9C\xD0\x95\xD0\xA2\xD0\xA0\xD0\x9E"
          "\xD0\x92\" operationId=\"{A31FD621-79A4-4760-9ED0-67CBD85BDC26}\" "
          "parameter=\"2\"/>\r\n"
          "\t\t<MENUITEM caption=\"\xD0\x97\xD0\x90\xD0\x93\xD0\xA0\xD0\xA3\xD0\x97\xD0\x9A"
          "\xD0\x90 \xD0\x9F\xD0\x9E \xD0\x9D\xD0\x90 \xD0\x9F\xD0\x98\xD0\x9D\xD0\x9F\xD0\x90"
          "\xD0\x94\" operationId=\"{257761BF-7751-40B3-8E18-B563365690CD}\" "
          "parameter=\"3\"/>\r\n"
          "\t</MENU>\r\n"
          "</AUTHTRANSACTIONRESULT>");
}

TEST(AnswerDocument, InitWithoutMenu) {
  TAuthTransactionResult answer(kDriverOptions);
  EXPECT_FALSE(answer.HasMenu());
  // Without items there is no MENU element at all, whereas OPTIONS is written even when empty.
  EXPECT_EQ(answer.ToXML(), kInitHead + "</AUTHTRANSACTIONRESULT>");
}

TEST(AnswerDocument, ClearedAnswerIsTheFourLineInitAnswer) {
  TAuthTransactionResult answer(kDriverOptions);
  // The constructor supplies 12 and the current version text; Clear replaces them with -1 and an
  // empty text.
  EXPECT_EQ(answer.FProtocolVersion, 12);
  EXPECT_EQ(answer.FDllVersion, GetVersionString());
  answer.Clear();
  EXPECT_EQ(answer.ToXML(), Lines({{0,
                                    "<AUTHTRANSACTIONRESULT task=\"init\" hardErrorCode=\"0\" "
                                    "softErrorCode=\"0\" errorText=\"\" protocolVersion=\"-1\" "
                                    "dllVersion=\"\">"},
                                   {1, "<OPTIONS/>"},
                                   {0, "</AUTHTRANSACTIONRESULT>"}}));
}

TEST(AnswerDocument, Options) {
  struct Case {
    TDriverOptions options;
    std::vector<std::pair<int, std::string>> lines;
  };
  // Names come out in bit order, from bit 0 (Encashment) to bit 4 (SeqTransactionID). 0xFF sets
  // eight bits, but only five have a name.
  const Case cases[] = {
      {0, {{1, "<OPTIONS/>"}}},
      {0x12,
       {{1, "<OPTIONS>"},
        {2, "<OPTION Name=\"discount\"/>"},
        {2, "<OPTION Name=\"SeqTransactionID\"/>"},
        {1, "</OPTIONS>"}}},
      {0xFF,  // bits above bit 4 name no option
       {{1, "<OPTIONS>"},
        {2, "<OPTION Name=\"Encashment\"/>"},
        {2, "<OPTION Name=\"discount\"/>"},
        {2, "<OPTION Name=\"MultiOperations\"/>"},
        {2, "<OPTION Name=\"CreateTransaction\"/>"},
        {2, "<OPTION Name=\"SeqTransactionID\"/>"},
        {1, "</OPTIONS>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.options));
    TAuthTransactionResult answer(c.options);
    // A fixed text keeps the expected line independent of the real version.
    answer.FDllVersion = "v";
    auto lines = c.lines;
    lines.insert(lines.begin(),
                 {0,
                  "<AUTHTRANSACTIONRESULT task=\"init\" hardErrorCode=\"0\" softErrorCode=\"0\" "
                  "errorText=\"\" protocolVersion=\"12\" dllVersion=\"v\">"});
    lines.push_back({0, "</AUTHTRANSACTIONRESULT>"});
    EXPECT_EQ(answer.ToXML(), Lines(lines));
  }
}

TEST(AnswerDocument, IntegersAndEscapedTexts) {
  struct Case {
    std::int32_t hard, soft, protocolVersion;
    std::string errorText, dllVersion, rootLine;
  };
  // The smallest 32-bit integer is written as -2147483647 - 1, because 2147483648 does not fit in
  // an int before the sign is applied. Expected texts mix raw and ordinary literals, since a raw
  // literal cannot hold the \xD0\x96 escapes. The 0x01 bytes vanish, and the apostrophe stays
  // unescaped.
  const Case cases[] = {
      {0, 0, 12, "", "",
       R"(hardErrorCode="0" softErrorCode="0" errorText="" protocolVersion="12" dllVersion="")"},
      {-1, 2147483647, -2147483647 - 1, "x", "1.0",
       R"(hardErrorCode="-1" softErrorCode="2147483647" errorText="x" protocolVersion="-2147483648" dllVersion="1.0")"},
      {0, 1, -1, "a&b<c>d\"e\tf\ng\rh'\xD0\x96\x01", "<&>",
       R"(hardErrorCode="0" softErrorCode="1" errorText="a&amp;b&lt;c&gt;d&quot;e&#9;f&#10;g&#13;h')"
       "\xD0\x96"
       R"(" protocolVersion="-1" dllVersion="&lt;&amp;&gt;")"},
      {0, 1, -1, "\x01\x01<\x01", "",
       R"(hardErrorCode="0" softErrorCode="1" errorText="&lt;" protocolVersion="-1" dllVersion="")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rootLine);
    TAuthTransactionResult answer(0);
    answer.SetError(c.hard, c.soft, c.errorText);
    answer.FProtocolVersion = c.protocolVersion;
    answer.FDllVersion = c.dllVersion;
    EXPECT_EQ(answer.ToXML(),
              Lines({{0, "<AUTHTRANSACTIONRESULT task=\"init\" " + c.rootLine + ">"},
                     {1, "<OPTIONS/>"},
                     {0, "</AUTHTRANSACTIONRESULT>"}}));
  }
}

// Texts that are not UTF-8 never make the answer unreadable: wherever they
// stand, each ill-formed part is written as U+FFFD, well-formed letters as
// they are.
TEST(AnswerDocument, TextsThatAreNotUtf8AreWrittenAsUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  TAuthTransactionResult answer(kDriverOptions);
  answer.Clear();
  answer.FTask = TAuthTask::Authorize;
  // Each text field gets its own kind of bad bytes. A lone FF gives one U+FFFD, and the six bytes
  // that open the error text give six, since none is followed by a valid continuation.
  answer.FOrderId = "B-\xFF";
  answer.SetError(0, 0, "\xCE\xF8\xE8\xE1\xEA\xE0 <\xD0\x96>");
  // The slash still splits the bad text into two parts: C0 AF becomes two U+FFFD in the first, and
  // x forms the second.
  auto op = Operation(1250, "RRN=\xC0\xAF/x");
  op->FOwner = "IVANOV \xE2\x82";
  // The first four bytes are one valid character and are kept; ED A0 80 is not valid and gives
  // three U+FFFD.
  op->FCardNum = "\xF0\x9F\x98\x80\xED\xA0\x80";
  ASSERT_TRUE(answer.AddOperation(std::move(op)));
  answer.PrintUnfiscal().AddUnfiscal(Receipt({"\x92\x85\x91\x92", "OK"}));
  EXPECT_EQ(answer.ToXML(),
            Lines({{0,
                    "<AUTHTRANSACTIONRESULT task=\"authorize\" hardErrorCode=\"0\" "
                    "softErrorCode=\"0\" errorText=\"" +
                        fffd + fffd + fffd + fffd + fffd + fffd +
                        " &lt;\xD0\x96&gt;\" orderId=\"B-" + fffd + "\">"},
                   {1, "<PRINTUNFISCAL>"},
                   {2, "<Unfiscal CutAfter=\"1\" Slip=\"0\">"},
                   {3, "<TextLine Text=\"" + fffd + fffd + fffd + fffd + "\"/>"},
                   {3, "<TextLine Text=\"OK\"/>"},
                   {2, "</Unfiscal>"},
                   {1, "</PRINTUNFISCAL>"},
                   {1, "<AUTHOPERATIONS>"},
                   {2,
                    "<AUTHOPERATION payId=\"1\" transactionStatus=\"confirmed\" value=\"12.5\" "
                    "transactionNumber=\"17\" extIntegerInfo=\"123\" payTransType=\"pay\" "
                    "cardNum=\"\xF0\x9F\x98\x80" +
                        fffd + fffd + fffd + "\" authCode=\"A1B2C3\" owner=\"IVANOV " + fffd +
                        "\" needAskBeforePrint=\"0\" needAfterPrint=\"0\">"},
                   {3, "<EXTTRANSACTIONINFO>"},
                   {4, "<EXTTRANSACTIONINFOPART value=\"RRN=" + fffd + fffd + "\"/>"},
                   {4, "<EXTTRANSACTIONINFOPART value=\"x\"/>"},
                   {3, "</EXTTRANSACTIONINFO>"},
                   {2, "</AUTHOPERATION>"},
                   {1, "</AUTHOPERATIONS>"},
                   {0, "</AUTHTRANSACTIONRESULT>"}}));
}

// SetError returns whether the text is non-empty, while IsOK looks only at the codes. So (0, 0,
// "note") returns true and is still OK, and (0, 5, "") returns false and is not OK. SetErrorIfText
// does nothing when its text is empty.
TEST(AnswerDocument, ErrorRecording) {
  TAuthTransactionResult answer(0);
  EXPECT_TRUE(answer.IsOK());
  EXPECT_TRUE(answer.SetError(0, 1, "bad"));
  EXPECT_FALSE(answer.IsOK());
  EXPECT_FALSE(answer.SetErrorIfText(1, 2, ""));  // leaves the previous error
  EXPECT_EQ(answer.Error().FSoftErrorCode, 1);
  EXPECT_EQ(answer.Error().FErrorText, "bad");
  EXPECT_TRUE(answer.SetErrorIfText(1, 2, "worse"));  // the last one counts
  EXPECT_EQ(answer.Error().FHardErrorCode, 1);
  EXPECT_EQ(answer.Error().FSoftErrorCode, 2);
  EXPECT_EQ(answer.Error().FErrorText, "worse");
  EXPECT_FALSE(answer.SetError(0, 0, ""));  // success clears
  EXPECT_TRUE(answer.IsOK());
  EXPECT_EQ(answer.Error().FErrorText, "");
  EXPECT_TRUE(answer.SetError(0, 0, "note"));  // only the codes count
  EXPECT_TRUE(answer.IsOK());
  EXPECT_FALSE(answer.SetError(0, 5, ""));
  EXPECT_FALSE(answer.IsOK());
  EXPECT_TRUE(answer.SetError(3, 0, "h"));
  EXPECT_FALSE(answer.IsOK());
}

// One way of reaching an error state, and what an abort must leave there: recorded says whether
// SetAbortSuccess replaced the state, and the last three fields are the error expected afterwards.
struct AbortCase {
  const char* name;
  void (*record)(TAuthTransactionResult&);  // what the call recorded before the abort
  bool recorded;
  int hard, soft;
  const char* text;
};

// An abort's success replaces what stands while no failure is recorded (a
// preset, a success, a fresh or cleared answer), never a failure.
TEST(AnswerDocument, AbortSuccessNeverReplacesAFailure) {
  // A preset carries failure codes but does not count as a recorded failure, so the abort may
  // replace it. What counts is the last recording: a failure followed by a success, a preset or
  // Clear is open to the abort again, while "declined" keeps 0, 5 and its text.
  const AbortCase cases[] = {
      {"fresh", [](TAuthTransactionResult&) {}, true, 0, 0, ""},
      {"preset", [](TAuthTransactionResult& a) { a.SetPreset(0, 1, "not filled"); }, true, 0, 0,
       ""},
      {"success with a note", [](TAuthTransactionResult& a) { a.SetError(0, 0, "note"); }, true, 0,
       0, ""},
      {"declined", [](TAuthTransactionResult& a) { a.SetError(0, 5, "Declined"); }, false, 0, 5,
       "Declined"},
      {"hard failure", [](TAuthTransactionResult& a) { a.SetErrorIfText(1, 0, "no line"); }, false,
       1, 0, "no line"},
      {"failure, then success",
       [](TAuthTransactionResult& a) {
         a.SetError(2, 0, "no receipt");
         a.SetError(0, 0, "");
       },
       true, 0, 0, ""},
      {"failure, then a preset",
       [](TAuthTransactionResult& a) {
         a.SetError(0, 2, "rule");
         a.SetPreset(0, 1, "exception");
       },
       true, 0, 0, ""},
      {"failure, then cleared",
       [](TAuthTransactionResult& a) {
         a.SetError(0, 2, "rule");
         a.Clear();
       },
       true, 0, 0, ""},
  };
  for (const AbortCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAuthTransactionResult answer(0);
    c.record(answer);
    EXPECT_EQ(answer.SetAbortSuccess(), c.recorded);
    const TAuthTransactionResult::TErrorState error = answer.Error();
    EXPECT_EQ(error.FHardErrorCode, c.hard);
    EXPECT_EQ(error.FSoftErrorCode, c.soft);
    EXPECT_EQ(error.FErrorText, c.text);
    // Whatever the call records afterwards replaces the abort's success.
    answer.SetError(0, 7, "later");
    EXPECT_EQ(answer.Error().FSoftErrorCode, 7);
    EXPECT_EQ(answer.Error().FErrorText, "later");
  }
}

// What each task writes, with an operation, a menu item, an order and a
// receipt all present in the object.
TEST(AnswerDocument, EachTaskShape) {
  const std::string print =
      "\r\n\t<PRINTUNFISCAL>\r\n\t\t<Unfiscal CutAfter=\"1\" Slip=\"0\"/>\r\n\t</PRINTUNFISCAL>";
  const std::string ops =
      "\r\n\t<AUTHOPERATIONS>\r\n\t\t<AUTHOPERATION payId=\"1\" transactionStatus=\"confirmed\" "
      "value=\"12.5\" transactionNumber=\"17\" extIntegerInfo=\"123\" payTransType=\"pay\" "
      "cardNum=\"XXXX1234\" authCode=\"A1B2C3\" needAskBeforePrint=\"0\" "
      "needAfterPrint=\"0\"/>\r\n\t</AUTHOPERATIONS>";
  const std::string codes = " hardErrorCode=\"0\" softErrorCode=\"0\" errorText=\"\"";
  struct Case {
    TAuthTask task;
    std::string body;
  };
  // Init writes options and menu but neither order nor receipts. menuOperation and closeShift
  // write only the print block. The other six add orderId and the operations. Data that a task has
  // no place for is skipped, not treated as an error.
  const Case cases[] = {
      {TAuthTask::Init, "\r\n<AUTHTRANSACTIONRESULT task=\"init\"" + codes +
                            " protocolVersion=\"12\" dllVersion=\"v\">\r\n\t<OPTIONS/>\r\n\t<MENU>"
                            "\r\n\t\t<MENUITEM caption=\"c\"/>\r\n\t</MENU>"},
      {TAuthTask::MenuOperation,
       "\r\n<AUTHTRANSACTIONRESULT task=\"menuOperation\"" + codes + ">" + print},
      {TAuthTask::CloseShift,
       "\r\n<AUTHTRANSACTIONRESULT task=\"closeShift\"" + codes + ">" + print},
      {TAuthTask::Done,
       "\r\n<AUTHTRANSACTIONRESULT task=\"done\"" + codes + " orderId=\"O\">" + print + ops},
      {TAuthTask::Authorize,
       "\r\n<AUTHTRANSACTIONRESULT task=\"authorize\"" + codes + " orderId=\"O\">" + print + ops},
      {TAuthTask::Confirm,
       "\r\n<AUTHTRANSACTIONRESULT task=\"confirm\"" + codes + " orderId=\"O\">" + print + ops},
      {TAuthTask::RollbackConfirm, "\r\n<AUTHTRANSACTIONRESULT task=\"rollbackConfirm\"" + codes +
                                       " orderId=\"O\">" + print + ops},
      {TAuthTask::Void,
       "\r\n<AUTHTRANSACTIONRESULT task=\"void\"" + codes + " orderId=\"O\">" + print + ops},
      {TAuthTask::RollbackVoid, "\r\n<AUTHTRANSACTIONRESULT task=\"rollbackVoid\"" + codes +
                                    " orderId=\"O\">" + print + ops},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(NameOf(c.task)));
    TAuthTransactionResult answer(0);
    answer.FDllVersion = "v";
    answer.FTask = c.task;
    answer.FOrderId = "O";
    // Everything is filled in for each task, so a part missing from the text was left out because
    // of the task and not for lack of data.
    answer.AddOperation(Operation(1250, ""));
    answer.AddMenuItem(TMenuItem_end("c", "", "", "", "", nullptr));
    answer.PrintUnfiscal().AddUnfiscal(Receipt({}));
    EXPECT_EQ(answer.ToXML(), kDecl + c.body + "\r\n</AUTHTRANSACTIONRESULT>");
    // ToXML may be called repeatedly: it neither uses up the operations nor moves the receipts out
    // of the answer.
    EXPECT_EQ(answer.ToXML(), answer.ToXML());  // writing changes nothing
  }
}

TEST(AnswerDocument, DoneWithoutOperationAndEmptyOrder) {
  TAuthTransactionResult answer(0);
  answer.Clear();
  // The print block is written even when empty, and so is orderId, but AUTHOPERATIONS appears only
  // when there is an operation.
  answer.FTask = TAuthTask::Done;
  EXPECT_EQ(answer.ToXML(), Lines({{0,
                                    "<AUTHTRANSACTIONRESULT task=\"done\" hardErrorCode=\"0\" "
                                    "softErrorCode=\"0\" errorText=\"\" orderId=\"\">"},
                                   {1, "<PRINTUNFISCAL/>"},
                                   {0, "</AUTHTRANSACTIONRESULT>"}}));
}

TEST(AnswerDocument, ClearDropsEverythingAndStartsANewPrintBlock) {
  TAuthTransactionResult answer(kDriverOptions);
  answer.FTask = TAuthTask::Authorize;
  answer.FOrderId = "O";
  answer.SetError(1, 2, "e");
  answer.AddOperation(Operation());
  answer.AddMenuItem(TMenuItem_end("c", "", "", "", "", nullptr));
  answer.PrintUnfiscal().AddUnfiscal(Receipt({"x"}));
  answer.Clear();
  EXPECT_EQ(answer.FTask, TAuthTask::Init);
  EXPECT_TRUE(answer.FOrderId.empty());
  EXPECT_TRUE(answer.IsOK());
  EXPECT_TRUE(answer.Operations().empty());
  EXPECT_FALSE(answer.HasMenu());
  EXPECT_EQ(answer.FOptions, 0);
  // An init answer does not write receipts, so the task is switched to closeShift to show that the
  // old receipt is gone.
  answer.FTask = TAuthTask::CloseShift;
  EXPECT_EQ(answer.ToXML(),
            Lines({{0,
                    "<AUTHTRANSACTIONRESULT task=\"closeShift\" hardErrorCode=\"0\" "
                    "softErrorCode=\"0\" errorText=\"\">"},
                   {1, "<PRINTUNFISCAL/>"},
                   {0, "</AUTHTRANSACTIONRESULT>"}}));
}

TEST(AnswerDocument, AddOperationWithoutOperation) {
  TAuthTransactionResult answer(0);
  // A null operation is refused with false and not stored, so readers of Operations() need not
  // expect one from here.
  EXPECT_FALSE(answer.AddOperation(nullptr));
  EXPECT_TRUE(answer.Operations().empty());
  EXPECT_TRUE(answer.AddOperation(Operation()));
  EXPECT_TRUE(answer.AddOperation(Operation(5)));
  ASSERT_EQ(answer.Operations().size(), 2u);
  EXPECT_EQ(answer.Operations()[1]->FValue, 5);
}

TEST(AuthOperationRes, Attributes) {
  struct Case {
    const char* name;
    std::string payId;
    std::int64_t value;
    std::int32_t transactionNumber;
    std::int64_t extIntegerInfo;
    TPayTransType payTransType;
    std::string cardNum, authCode, owner;
    bool ask, after;
    std::string element;
  };
  // A value of 0, the type None and empty card, code and owner texts leave out their attributes;
  // payId, both numbers and the two flags are written even when empty, 0 or false. Amounts are
  // formatted from hundredths: -5 gives -0.05, 1200 gives 12 and 1 gives 0.01.
  const Case cases[] = {
      {"value 0, type none, empty texts", "", 0, 0, 0, TPayTransType::None, "", "", "", false,
       false,
       R"(<AUTHOPERATION payId="" transactionStatus="authorized" transactionNumber="0" extIntegerInfo="0" needAskBeforePrint="0" needAfterPrint="0"/>)"},
      {"negative values", "p", -5, -17, -9223372036854775807 - 1, TPayTransType::Discount, "", "",
       "", true, true,
       R"(<AUTHOPERATION payId="p" transactionStatus="authorized" value="-0.05" transactionNumber="-17" extIntegerInfo="-9223372036854775808" payTransType="discount" needAskBeforePrint="1" needAfterPrint="1"/>)"},
      {"whole amount, every text", "&", 1200, 2147483647, 9223372036854775807, TPayTransType::Tip,
       "c<", "a>", "o\"", false, true,
       R"(<AUTHOPERATION payId="&amp;" transactionStatus="authorized" value="12" transactionNumber="2147483647" extIntegerInfo="9223372036854775807" payTransType="tip" cardNum="c&lt;" authCode="a&gt;" owner="o&quot;" needAskBeforePrint="0" needAfterPrint="1"/>)"},
      {"encashment", "e", 1, 1, 1, TPayTransType::Encashment, "", "", "", false, false,
       R"(<AUTHOPERATION payId="e" transactionStatus="authorized" value="0.01" transactionNumber="1" extIntegerInfo="1" payTransType="encashment" needAskBeforePrint="0" needAfterPrint="0"/>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAuthOperation_res op(c.payId, TTransactionStatus::Authorized, c.value, c.transactionNumber,
                          c.extIntegerInfo, c.cardNum, c.authCode, c.owner, c.ask, c.after, "");
    // The type is set as a field after construction, so its starting value is checked before it is
    // overwritten.
    EXPECT_EQ(op.FPayTransType, TPayTransType::None);
    op.FPayTransType = c.payTransType;
    EXPECT_EQ(WriteXmlDocument(op.ToXML()), kDecl + "\r\n" + c.element);
  }
}

TEST(AuthOperationRes, ExtInfoParts) {
  const std::string head =
      "<AUTHOPERATION payId=\"\" transactionStatus=\"voided\" transactionNumber=\"0\" "
      "extIntegerInfo=\"0\" needAskBeforePrint=\"0\" needAfterPrint=\"0\"";
  struct Case {
    std::string extInfo, rest;
  };
  // Parts are split at each slash and empty ones dropped, so a//b/ gives a and b. An empty text
  // writes no EXTTRANSACTIONINFO at all, but a lone slash writes the element without parts.
  const Case cases[] = {
      {"", "/>"},
      {"/", ">\r\n\t<EXTTRANSACTIONINFO/>\r\n</AUTHOPERATION>"},
      {"//", ">\r\n\t<EXTTRANSACTIONINFO/>\r\n</AUTHOPERATION>"},
      {"a//b/",
       ">\r\n\t<EXTTRANSACTIONINFO>\r\n\t\t<EXTTRANSACTIONINFOPART value=\"a\"/>"
       "\r\n\t\t<EXTTRANSACTIONINFOPART value=\"b\"/>\r\n\t</EXTTRANSACTIONINFO>\r\n"
       "</AUTHOPERATION>"},
      {"/x=1&2",
       ">\r\n\t<EXTTRANSACTIONINFO>\r\n\t\t<EXTTRANSACTIONINFOPART value=\"x=1&amp;2\"/>"
       "\r\n\t</EXTTRANSACTIONINFO>\r\n</AUTHOPERATION>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extInfo);
    TAuthOperation_res op("", TTransactionStatus::Voided, 0, 0, 0, "", "", "", false, false,
                          c.extInfo);
    EXPECT_EQ(WriteXmlDocument(op.ToXML()), kDecl + "\r\n" + head + c.rest);
  }
}

TEST(AuthOperationRes, CreateFromRequestOperation) {
  XmlDocument doc;
  // AUTHORIZED and TIP come back in lower case, because they are read into enum values and written
  // from those. inputType is part of the request but does not appear in the answer.
  ASSERT_EQ(doc.Parse(R"(<AUTHOPERATION payId="7" transactionStatus="AUTHORIZED" value="1.5"
      transactionNumber="3" extIntegerInfo="-4" inputType="kbd" payTransType="TIP" cardNum="c"
      authCode="a"><EXTTRANSACTIONINFO><EXTTRANSACTIONINFOPART value="x"/>
      <EXTTRANSACTIONINFOPART value="y"/></EXTTRANSACTIONINFO></AUTHOPERATION>)"),
            "");
  const TAuthOperation request(doc.Root());
  ASSERT_EQ(request.FReadError, "");
  const auto op = TAuthOperation_res::CreateFrom(request);
  // The request text gives neither an owner nor the two flags, so they start empty and false.
  EXPECT_EQ(op->FOwner, "");
  EXPECT_FALSE(op->FNeedAskBeforePrint);
  EXPECT_FALSE(op->FNeedAfterPrint);
  EXPECT_EQ(WriteXmlDocument(op->ToXML()),
            kDecl +
                "\r\n<AUTHOPERATION payId=\"7\" transactionStatus=\"authorized\" value=\"1.5\" "
                "transactionNumber=\"3\" extIntegerInfo=\"-4\" payTransType=\"tip\" cardNum=\"c\" "
                "authCode=\"a\" needAskBeforePrint=\"0\" needAfterPrint=\"0\">"
                "\r\n\t<EXTTRANSACTIONINFO>\r\n\t\t<EXTTRANSACTIONINFOPART value=\"x\"/>"
                "\r\n\t\t<EXTTRANSACTIONINFOPART value=\"y\"/>\r\n\t</EXTTRANSACTIONINFO>"
                "\r\n</AUTHOPERATION>");
}

TEST(AuthOperationRes, AddExtInfo) {
  TAuthOperation_res op("", TTransactionStatus::Voided, 0, 0, 0, "", "", "", false, false, "");
  // A slash is put in only when text is already there, so adding "" to an empty field leaves it
  // empty, while adding it to RRN=1/x leaves a trailing slash. Writing drops the empty part that
  // this makes.
  op.AddExtInfo("");
  EXPECT_EQ(op.FExtInfo, "");
  op.AddExtInfo("RRN=1");
  EXPECT_EQ(op.FExtInfo, "RRN=1");
  op.AddExtInfo("x");
  EXPECT_EQ(op.FExtInfo, "RRN=1/x");
  op.AddExtInfo("");
  EXPECT_EQ(op.FExtInfo, "RRN=1/x/");
}

TEST(MenuItem, Elements) {
  struct Case {
    const char* name;
    std::string caption, operationId, parameter, purposeToLock, userRight;
    // A unique_ptr member makes Case movable but not copyable, and the table is not const because
    // the dialog is moved out of it into the item.
    std::unique_ptr<TDialogInfo_item> dialog;
    std::string element;
  };
  // The caption of a MENUITEM is written even when empty, but the caption of its DIALOGINFO is
  // left out then, like the item's other texts.
  Case cases[] = {
      {"empty caption", "", "", "", "", "", nullptr, R"(<MENUITEM caption=""/>)"},
      {"every text", "c", "o", "p", "l", "u", nullptr,
       R"(<MENUITEM caption="c" operationId="o" parameter="p" purposeToLock="l" userRight="u"/>)"},
      {"dialog with caption", "c", "", "", "", "",
       std::make_unique<TDialogInfo_item>(TDialogInfo_item{TDialogType::OneNumber, "n<"}),
       "<MENUITEM caption=\"c\">\r\n\t<DIALOGINFO dialogType=\"OneNumber\" "
       "caption=\"n&lt;\"/>\r\n</MENUITEM>"},
      {"dialog without caption", "c", "", "", "", "",
       std::make_unique<TDialogInfo_item>(TDialogInfo_item{TDialogType::DateInterval, ""}),
       "<MENUITEM caption=\"c\">\r\n\t<DIALOGINFO dialogType=\"DateInterval\"/>\r\n</MENUITEM>"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TMenuItem_end item(c.caption, c.operationId, c.parameter, c.purposeToLock, c.userRight,
                             std::move(c.dialog));
    EXPECT_EQ(WriteXmlDocument(item.ToXML()), kDecl + "\r\n" + c.element);
  }
}

TEST(MenuItem, TwoItemsInOneMenuInCallOrder) {
  TAuthTransactionResult answer(0);
  answer.FDllVersion = "v";
  {
    // The inner scope destroys first before ToXML runs, so the output shows that AddMenuItem took
    // what it needs during the call.
    TMenuItem_end first("a", "", "1", "", "", nullptr);
    answer.AddMenuItem(first);
  }  // the answer keeps no reference to the item
  answer.AddMenuItem(TMenuItem_end("", "", "2", "", "", nullptr));
  EXPECT_EQ(answer.ToXML(), Lines({{0,
                                    "<AUTHTRANSACTIONRESULT task=\"init\" hardErrorCode=\"0\" "
                                    "softErrorCode=\"0\" errorText=\"\" protocolVersion=\"12\" "
                                    "dllVersion=\"v\">"},
                                   {1, "<OPTIONS/>"},
                                   {1, "<MENU>"},
                                   {2, "<MENUITEM caption=\"a\" parameter=\"1\"/>"},
                                   {2, "<MENUITEM caption=\"\" parameter=\"2\"/>"},
                                   {1, "</MENU>"},
                                   {0, "</AUTHTRANSACTIONRESULT>"}}));
}

// An abort records success from its own thread while the call's thread
// records presets and failures, reads IsOK and writes the answer: every
// answer written shows one whole recording, never a mix of two, and a
// failure the call recorded is never replaced.
TEST(AnswerConcurrency, AbortSuccessAgainstRunningCall) {
  TAuthTransactionResult answer(0);
  // With 200 characters, a text caught halfway through a change would differ from both expected
  // forms.
  const std::string error(200, 'e');
  // Only two complete states are accepted: the abort's success and the call's error. A mix of
  // codes and text matches neither string.
  const std::string okFields = R"(hardErrorCode="0" softErrorCode="0" errorText="")";
  const std::string errorFields =
      R"(hardErrorCode="1" softErrorCode="2" errorText=")" + error + "\"";
  // The main loop waits for this flag, so its 2000 rounds do not finish before the abort thread
  // has begun.
  std::atomic<bool> started{false};
  std::atomic<bool> stop{false};
  std::thread abort([&] {
    started = true;
    while (!stop) answer.SetAbortSuccess();
  });
  while (!started) std::this_thread::yield();
  for (int i = 0; i < 2000; ++i) {
    // Odd rounds record a failure, which the abort must not replace; even rounds record a preset
    // with the same fields, which it may replace at any moment.
    const bool failure = i % 2 == 1;
    if (failure) {
      answer.SetError(1, 2, error);
    } else {
      answer.SetPreset(1, 2, error);
    }
    // Text, IsOK and snapshot are read one after another, and in a preset round the abort may
    // strike between them. Each is therefore checked on its own, not against the others.
    const std::string text = answer.ToXML();
    const bool ok = answer.IsOK();  // read while the abort writes
    const auto snapshot = answer.Error();
    // EXPECT rather than ASSERT matters in this loop: ASSERT would return from the test with the
    // thread still running, and destroying a joinable std::thread ends the program.
    EXPECT_TRUE((!failure && text.find(okFields) != std::string::npos) ||
                text.find(errorFields) != std::string::npos);
    EXPECT_TRUE((!failure && snapshot.FHardErrorCode == 0 && snapshot.FErrorText.empty()) ||
                (snapshot.FHardErrorCode == 1 && snapshot.FErrorText == error));
    EXPECT_TRUE(!failure || !ok);
    // Falls on even rounds only, after a preset, and lets Clear run against the abort as well.
    if (i % 100 == 0) answer.Clear();
  }
  // The flag has to be set before join, or the abort loop would never end. The join also keeps the
  // thread from outliving the locals it uses by reference.
  stop = true;
  abort.join();
}

}  // namespace
}  // namespace tarnex
