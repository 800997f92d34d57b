/*
 * Gives a device its first request and checks what that leaves behind: the answer, the initialised
 * state, the log file and the exception reports. The case tables follow one path: create the
 * device, compare its answer, release it, then read the log. One helper puts the expected answers
 * together, so cases differ just in soft error, text, protocol version and menu. Further tests pin
 * the log settings, the library calls made during initialisation and the fallback answer built as
 * plain text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/device_rig.h"
#include "driver/uqvDevice.h"
#include "support/uExceptions.h"
#include "support/uXmlDom.h"
#include "xml/uParameters.h"
#include "xml/uqvXMLdata.h"

namespace tarnex::test {
namespace {

constexpr std::int32_t kNumber = 1220;

// Expected as the first log line. Its version number also stands in InitAnswer and in the fallback
// texts at the end, so they have to change together.
const std::string kBanner =
    "ALW ========================Start Velsor TARNEX terminal driver (XML) Version 7.55.19.0 "
    "===============================";

// Starts with a line break and ends without one, so that InitAnswer can put it in or leave it out
// without causing a blank line.
const std::string kMenu =
    "\r\n\t<MENU>"
    "\r\n\t\t<MENUITEM caption=\"СВЕРКА ИТОГОВ\" "
    "operationId=\"{6EA1ECE2-A305-4BB4-A2BA-0E2874076A83}\" parameter=\"0\"/>"
    "\r\n\t\t<MENUITEM caption=\"ЗАПРОС РАБОЧЕГО КЛЮЧА\" "
    "operationId=\"{BF44BB11-BA14-4789-AAF5-0F675E369AF2}\" parameter=\"1\"/>"
    "\r\n\t\t<MENUITEM caption=\"ЗАГРУЗКА ПАРАМЕТРОВ\" "
    "operationId=\"{A31FD621-79A4-4760-9ED0-67CBD85BDC26}\" parameter=\"2\"/>"
    "\r\n\t\t<MENUITEM caption=\"ЗАГРУЗКА ПО НА ПИНПАД\" "
    "operationId=\"{257761BF-7751-40B3-8E18-B563365690CD}\" parameter=\"3\"/>"
    "\r\n\t</MENU>";

// The initialisation answer as the answer object writes it.
std::string InitAnswer(int soft, const std::string& text, int protocolVersion, bool menu) {
  // The text goes in as it is, so it has to be passed already escaped, like the arrow in
  // kAuthInitPreset.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<AUTHTRANSACTIONRESULT task=\"init\" "
         "hardErrorCode=\"0\" softErrorCode=\"" +
         std::to_string(soft) + "\" errorText=\"" + text + "\" protocolVersion=\"" +
         std::to_string(protocolVersion) +
         "\" dllVersion=\"7.55.19.0\">\r\n\t<OPTIONS>\r\n\t\t<OPTION "
         "Name=\"discount\"/>\r\n\t\t<OPTION Name=\"SeqTransactionID\"/>\r\n\t</OPTIONS>" +
         (menu ? kMenu : "") + "\r\n</AUTHTRANSACTIONRESULT>";
}

// Expected when the request cannot be parsed, so no root element was examined. The parser's own
// message goes to the log and the report, not into the answer.
const std::string kFormatPreset = "On initialisation invalid AUTHINIT or xmlConfig xml format";
const std::string kAuthInitPreset =
    "On initialisation in AUTHINIT tag must be DriverParameters or xmlConfig -&gt; Parameters "
    "xml block";
const std::string kXmlConfigPreset =
    "On initialisation in xmlConfig tag must be Parameters xml block";
const std::string kNotAuthInit = "On initialisation must be AUTHINIT xml block";

// A request that is merely refused has errLine and report empty, one that throws has both. Empty
// means that no such line or report may appear, not that the check is skipped.
struct InitCase {
  const char* name;
  std::string request;
  std::string answer;
  std::string errLine;  // the ERR line, when one is written
  std::string report;   // the exception report's header, when one is written
};

// First requests that end before the settings are accepted: the answer,
// and a default log that holds the banner, the blank line, the request, the
// ERR line of a failure and the answer, in this order.
TEST_F(DeviceTest, FirstRequestsThatEndBeforeTheSettings) {
  // The answer has the smaller of the requested version and 55: 60 gives 55, while 1 and -3 stay,
  // as there is no lower limit. Without the attribute, AUTHINIT gets 2. A leading blank and
  // hexadecimal are accepted, so $10 gives 16. If the value cannot be read, the answer keeps 12
  // and the preset text of its root element, and the exception's message shows only in the log and
  // the report. 4294967296 is a number but does not fit 32 bits, hence a range error instead of a
  // conversion error.
  const InitCase cases[] = {
      {"empty AUTHINIT", "<AUTHINIT/>", InitAnswer(1, kAuthInitPreset, 2, false), "", ""},
      {"lower case root", "<authinit/>", InitAnswer(1, kAuthInitPreset, 2, false), "", ""},
      {"mixed case root", "<AuthInit/>", InitAnswer(1, kAuthInitPreset, 2, false), "", ""},
      {"empty text", "", InitAnswer(1, kFormatPreset, 12, false),
       "ERR Initialization exception: Error: no root element",
       "[EXC:tarnex::EXmlParseError:Error: no root element] Initialization exception:"},
      {"AUTHDONE first", "<AUTHDONE/>", InitAnswer(1, kNotAuthInit, 12, false), "", ""},
      {"PING first", "<PING a=\"1\"/>", InitAnswer(1, kNotAuthInit, 12, false), "", ""},
      {"version 60", "<AUTHINIT MaxProtocolVersion=\"60\"/>",
       InitAnswer(1, kAuthInitPreset, 55, false), "", ""},
      {"version 1", "<AUTHINIT MaxProtocolVersion=\"1\"/>",
       InitAnswer(1, kAuthInitPreset, 1, false), "", ""},
      {"version -3", "<AUTHINIT MaxProtocolVersion=\" -3\"/>",
       InitAnswer(1, kAuthInitPreset, -3, false), "", ""},
      {"version in hex", "<AUTHINIT MaxProtocolVersion=\"$10\"/>",
       InitAnswer(1, kAuthInitPreset, 16, false), "", ""},
      {"version abc", "<AUTHINIT MaxProtocolVersion=\"abc\"/>",
       InitAnswer(1, kAuthInitPreset, 12, false),
       "ERR Initialization exception: Attribute MaxProtocolVersion: 'abc' is not a valid integer "
       "value",
       "[EXC:tarnex::EConvertError:Attribute MaxProtocolVersion: 'abc' is not a valid integer "
       "value] Initialization exception:"},
      {"version empty", "<AUTHINIT MaxProtocolVersion=\"\"/>",
       InitAnswer(1, kAuthInitPreset, 12, false),
       "ERR Initialization exception: Attribute MaxProtocolVersion: '' is not a valid integer "
       "value",
       "[EXC:tarnex::EConvertError:Attribute MaxProtocolVersion: '' is not a valid integer "
       "value] Initialization exception:"},
      {"version 2^32", "<AUTHINIT MaxProtocolVersion=\"4294967296\"/>",
       InitAnswer(1, kAuthInitPreset, 12, false), "ERR Initialization exception: Range check error",
       "[EXC:tarnex::ERangeError:Range check error] Initialization exception:"},
      {"bare xmlConfig, version 2^32", "<xmlConfig MaxProtocolVersion=\"4294967296\"/>",
       InitAnswer(1, kXmlConfigPreset, 12, false),
       "ERR Initialization exception: Range check error",
       "[EXC:tarnex::ERangeError:Range check error] Initialization exception:"},
      {"xmlConfig without Parameters",
       "<AUTHINIT><xmlConfig><LogLevel>1</LogLevel></xmlConfig></AUTHINIT>",
       InitAnswer(1, kAuthInitPreset, 2, false), "", ""},
      {"Parameters without xmlConfig", "<AUTHINIT><Parameters/></AUTHINIT>",
       InitAnswer(1, kAuthInitPreset, 2, false), "", ""},
      {"bare xmlConfig without Parameters", "<xmlconfig MaxProtocolVersion=\"7\"/>",
       InitAnswer(1, kXmlConfigPreset, 7, false), "", ""},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogFile(kNumber));
    std::filesystem::remove(dir_.file("drv.stk"));
    std::shared_ptr<TUQVdevice> device = Create(kNumber, c.request);
    EXPECT_EQ(device->OutXML(), c.answer);
    EXPECT_FALSE(device->Initialized());
    // Released before the log is read, because the last line expected there is the stop line.
    device.reset();

    std::vector<std::string> log = {kBanner, "TLK ", "ALW InXML:\r\n" + c.request};
    if (!c.errLine.empty()) log.push_back(c.errLine);
    log.push_back("EXP OutXML:\r\n" + c.answer + "\r\n");
    log.push_back("EXP UQV stop driver");
    EXPECT_EQ(LogLines(kNumber), log);
    EXPECT_EQ(Reports(),
              c.report.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.report});
  }
}

// The closing tag of xmlConfig is missing, so parsing throws and the answer is the same as for an
// empty text. The report is checked for exception type and context; the parser's wording in
// between is left open.
TEST_F(DeviceTest, TextThatIsNotWellFormedKeepsTheFirstPreset) {
  const std::shared_ptr<TUQVdevice> device = Create(kNumber, "<AUTHINIT><xmlConfig></AUTHINIT>");
  EXPECT_EQ(device->OutXML(), InitAnswer(1, kFormatPreset, 12, false));
  const std::vector<std::string> reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].starts_with("[EXC:tarnex::EXmlParseError:")) << reports[0];
  EXPECT_TRUE(reports[0].ends_with("] Initialization exception:")) << reports[0];
}

// A device can be initialised and still answer with an error, so the flag is given separately and
// not derived from the answer.
struct SettingsCase {
  const char* name;
  std::string request;  // "{gw}" stands for the gateway folder
  std::string answer;   // "{gw}" likewise
  bool initialized;
};

// Each search starts again at the beginning, so the folder must not contain the mark itself, or
// the loop would not end. Text without the mark comes back unchanged.
std::string WithFolder(std::string text, const std::string& folder) {
  for (std::size_t at; (at = text.find("{gw}")) != std::string::npos;) {
    text.replace(at, 4, folder);
  }
  return text;
}

// First requests whose settings are read: the settings error, the gateway's
// error and the complete initialisation, in both settings forms.
TEST_F(DeviceTest, FirstRequestsWithSettings) {
  const SimGateway gateway;
  const TempDir noLibrary;
  const std::string complete = InitAnswer(0, "", 55, true);
  // A settings error gives soft code 1, no menu and an uninitialised device. A missing library
  // gives soft code 1 as well, but with the menu and an initialised device. In the case with both
  // blocks xmlConfig stands first in the text, yet the bad LogLevel from DriverParameters decides
  // the answer, so precedence does not follow position.
  const SettingsCase cases[] = {
      {"AUTHINIT with xmlConfig", AuthInit("{gw}"), complete, true},
      {"AUTHINIT with DriverParameters",
       "<AUTHINIT MaxProtocolVersion=\"60\"><DriverParameters><Parameter Name=\"ZorbsslPath\" "
       "StringValue=\"{gw}\"/></DriverParameters></AUTHINIT>",
       complete, true},
      {"bare xmlConfig",
       "<xmlConfig MaxProtocolVersion=\"60\">" + XmlConfigBlock("{gw}") + "</xmlConfig>", complete,
       true},
      {"host's version below the driver's",
       "<AUTHINIT MaxProtocolVersion=\"3\"><xmlConfig>" + XmlConfigBlock("{gw}") +
           "</xmlConfig></AUTHINIT>",
       InitAnswer(0, "", 3, true), true},
      {"DriverParameters before xmlConfig",
       "<AUTHINIT MaxProtocolVersion=\"60\"><xmlConfig>" + XmlConfigBlock("{gw}") +
           "</xmlConfig><DriverParameters><Parameter Name=\"LogLevel\" "
           "IntegerValue=\"1a\"/></DriverParameters></AUTHINIT>",
       InitAnswer(1, "Parameter LogLevel value 1a is not integer value", 55, false), false},
      {"bad integer setting", AuthInit("{gw}", "<KKMnumber>one</KKMnumber>"),
       InitAnswer(1, "Parameter KKMnumber value one is not integer value", 55, false), false},
      {"missing gateway library", AuthInit((noLibrary.path() / "").string()),
       InitAnswer(1,
                  "Library file " + (noLibrary.path() / "zorbixssl.dll").string() + " is not found",
                  55, true),
       true},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogFile(kNumber));
    const std::string request = WithFolder(c.request, gateway.Folder());
    std::shared_ptr<TUQVdevice> device = Create(kNumber, request);
    EXPECT_EQ(device->OutXML(), WithFolder(c.answer, gateway.Folder()));
    EXPECT_EQ(device->Initialized(), c.initialized);
    // A copy, because the log is compared with it after the device has been released.
    const std::string answer = device->OutXML();
    device.reset();

    const std::vector<std::string> log = LogLines(kNumber);
    ASSERT_GE(log.size(), 5u);
    // Lines between the first three and the last two are left open, so further logging during
    // initialisation does not break this test.
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3),
              (std::vector<std::string>{kBanner, "TLK ", "ALW InXML:\r\n" + request}));
    EXPECT_EQ(
        std::vector<std::string>(log.end() - 2, log.end()),
        (std::vector<std::string>{"EXP OutXML:\r\n" + answer + "\r\n", "EXP UQV stop driver"}));
    EXPECT_EQ(Reports(), std::vector<std::string>{});
  }
}

// InitAnswer has six line breaks without the menu and the menu brings six more; twelve breaks make
// thirteen lines.
TEST_F(DeviceTest, CompleteInitialisationAnswersInThirteenLines) {
  const SimGateway gateway;
  const std::shared_ptr<TUQVdevice> device = Create(kNumber, AuthInit(gateway.Folder()));
  const std::string& answer = device->OutXML();
  std::size_t lines = 1;
  for (std::size_t at = 0; (at = answer.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 13u);
  EXPECT_EQ(gateway.Calls(),
            (std::vector<std::string>{"load", "zxGetVersion", "zxGetVersionDescription"}));
}

struct RotateSizeCase {
  const char* text;
  bool overflow;
  std::int32_t size;  // handed to the log
};

// The LogRotateSize units rule, with the sizes that overflow.
TEST(DeviceLogSettings, RotateSizeBelow8192CountsInMebibytes) {
  // A value below 8192 is multiplied by 1048576; from 8192 on it is taken as bytes. 2047 gives
  // 2146435072, which fits 32 bits, while 2048 would give 2147483648, one too many, so 2048 to
  // 8191 throw. Negative values are multiplied too: -2048 gives exactly the smallest 32-bit value,
  // -2049 goes past it. That smallest value is written as a subtraction because 2147483648 alone
  // does not fit a 32-bit int.
  const RotateSizeCase cases[] = {
      {"1", false, 1048576},
      {"10", false, 10485760},
      {"2047", false, 2146435072},
      {"2048", true, 0},
      {"8191", true, 0},
      {"8192", false, 8192},
      {"20000000", false, 20000000},
      {"-2048", false, -2147483647 - 1},
      {"-2049", true, 0},
      {"0", false, 0},
  };
  for (const RotateSizeCase& c : cases) {
    SCOPED_TRACE(c.text);
    XmlDocument document;
    ASSERT_EQ(
        document.Parse("<Parameters><LogLevel>3</LogLevel><LogRotateSize>" + std::string(c.text) +
                       "</LogRotateSize><LogRotateCount>4</LogRotateCount></Parameters>"),
        "");
    TAuthTransactionResult answer(0);
    const TParameters settings(document.Root(), TParamsFormat::pfXmlConfig, answer);
    if (c.overflow) {
      EXPECT_THROW((void)TUQVdevice::LogSettings(&settings), EIntOverflow);
      continue;
    }
    const TLogSettings log = TUQVdevice::LogSettings(&settings);
    EXPECT_EQ(log.Level, 3);
    EXPECT_EQ(log.RotateSize, c.size);
    EXPECT_EQ(log.RotateCount, 4);
  }
}

TEST(DeviceLogSettings, DefaultsWithoutSettingsAndForSettingsNotRead) {
  // Without settings the rotation size is 10 MiB and the level 0, unlike the 1 MiB and level 5
  // that an empty Parameters block gives at the end.
  const TLogSettings none = TUQVdevice::LogSettings(nullptr);
  EXPECT_EQ(none.Level, 0);
  EXPECT_EQ(none.RotateSize, 10485760);
  EXPECT_EQ(none.RotateCount, 10);

  // The reader stops at the bad LogLevel: the level reads 0, the other two
  // settings are absent.
  XmlDocument document;
  // The size 20000000 is valid and would be taken as bytes, so getting 10485760 below shows that
  // it was not read.
  ASSERT_EQ(document.Parse("<Parameters><LogLevel>x</LogLevel><LogRotateSize>20000000</"
                           "LogRotateSize></Parameters>"),
            "");
  TAuthTransactionResult answer(0);
  const TParameters settings(document.Root(), TParamsFormat::pfXmlConfig, answer);
  const TLogSettings stopped = TUQVdevice::LogSettings(&settings);
  EXPECT_EQ(stopped.Level, 0);
  EXPECT_EQ(stopped.RotateSize, 10485760);
  EXPECT_EQ(stopped.RotateCount, 10);

  // The defaults of the settings table: 1 MiB, which the log raises to its
  // floor, and 10 files.
  ASSERT_EQ(document.Parse("<Parameters/>"), "");
  const TParameters defaults(document.Root(), TParamsFormat::pfXmlConfig, answer);
  const TLogSettings table = TUQVdevice::LogSettings(&defaults);
  EXPECT_EQ(table.Level, 5);
  EXPECT_EQ(table.RotateSize, 1048576);
  EXPECT_EQ(table.RotateCount, 10);
}

// A rotation size that overflows leaves the instance without a log and
// without a protocol object; the answer keeps the settings reader's success.
TEST_F(DeviceTest, OverflowingRotateSizeLeavesNoLog) {
  const SimGateway gateway;
  for (const char* size : {"2048", "8191", "-2049"}) {
    SCOPED_TRACE(size);
    std::filesystem::remove(dir_.file("drv.stk"));
    std::shared_ptr<TUQVdevice> device = Create(
        kNumber,
        AuthInit(gateway.Folder(), "<LogRotateSize>" + std::string(size) + "</LogRotateSize>"));
    // The soft code is 0 although the device is not initialised; the missing menu sets this answer
    // apart from a complete one.
    EXPECT_EQ(device->OutXML(), InitAnswer(0, "", 55, false));
    EXPECT_FALSE(device->Initialized());
    device.reset();
    EXPECT_FALSE(std::filesystem::exists(LogFile(kNumber)));
    EXPECT_EQ(Reports(),
              std::vector<std::string>{
                  "[EXC:tarnex::EIntOverflow:Integer overflow] Initialization exception:"});
  }
  // The overflow comes before the library is touched: after three runs there is not even a load
  // call.
  EXPECT_EQ(gateway.Calls(), std::vector<std::string>{});
}

TEST(DeviceFallback, HandMadeAnswerEscapesItsText) {
  EXPECT_EQ(MakeInitFallbackXML(0, 1, "Initialization exception", 55),
            "<AUTHTRANSACTIONRESULT task=\"init\" hardErrorCode=\"0\" softErrorCode=\"1\" "
            "errorText=\"Initialization exception\" protocolVersion=\"55\" "
            "dllVersion=\"7.55.19.0\"><OPTIONS><OPTION Name=\"\"/></OPTIONS></"
            "AUTHTRANSACTIONRESULT>");
  // Markup characters become entities. Tab, line feed and carriage return become numeric
  // references, since an XML reader would otherwise normalise them in an attribute. Character 1 is
  // dropped, as XML 1.0 cannot hold it.
  EXPECT_EQ(MakeInitFallbackXML(-2, 3, "a&<b>\"\t\n\r\x01z", -7),
            "<AUTHTRANSACTIONRESULT task=\"init\" hardErrorCode=\"-2\" softErrorCode=\"3\" "
            "errorText=\"a&amp;&lt;b&gt;&quot;&#9;&#10;&#13;z\" protocolVersion=\"-7\" "
            "dllVersion=\"7.55.19.0\"><OPTIONS><OPTION Name=\"\"/></OPTIONS></"
            "AUTHTRANSACTIONRESULT>");
}

}  // namespace
}  // namespace tarnex::test
