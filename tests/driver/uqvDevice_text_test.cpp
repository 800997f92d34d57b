#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/device_rig.h"
#include "driver/proto_rig.h"
#include "driver/uqvDevice.h"
#include "platform/codepage.h"
#include "support/uExceptions.h"

namespace tarnex::test {
namespace {

constexpr std::int32_t kNumber = 1220;

// A sale of 12.50 for the order given.
std::string Sale(const std::string& orderId) {
  std::string request = Tx("authorize", {Op("P1", "pay", "12.5")});
  request.replace(request.find("B-17"), 4, orderId);
  return request;
}

// A request that is not UTF-8 is no well-formed document: it is answered
// with the parse error, never reaches the terminal, and the answer is UTF-8.
TEST_F(DeviceTest, SaleWhoseOrderIdIsNotUtf8IsRefusedUnread) {
  const SimGateway gateway;
  std::shared_ptr<TUQVdevice> device = Create(kNumber, AuthInit(gateway.Folder()));
  ASSERT_TRUE(device->Initialized());

  const std::string request = Sale("B-\xFF");
  ASSERT_EQ(request.find('\xFF'), 45u);
  std::string answer;
  EXPECT_EQ(device->Call(request, answer), TCallOutcome::Answered);
  EXPECT_EQ(answer,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<AUTHTRANSACTIONRESULT task=\"init\" "
            "hardErrorCode=\"0\" softErrorCode=\"1\" errorText=\"TerminalXMLCall EXCEPTION: "
            "Error: invalid UTF-8 byte sequence at offset 45\" protocolVersion=\"-1\" "
            "dllVersion=\"\">\r\n\t<OPTIONS/>\r\n</AUTHTRANSACTIONRESULT>");
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{});

  // The same sale with a well-formed order identifier goes through, and the
  // identifier comes back as it was sent.
  const std::string cyrillic = "\xD0\x91-17";
  EXPECT_EQ(device->Call(Sale(cyrillic), answer), TCallOutcome::Answered);
  EXPECT_TRUE(Has(answer, "softErrorCode=\"0\" errorText=\"\" orderId=\"" + cyrillic + "\""))
      << answer;
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{"1 1 1250 17"});
  device.reset();

  EXPECT_EQ(Reports(), std::vector<std::string>{
                           "[EXC:tarnex::EXmlParseError:Error: invalid UTF-8 byte sequence at "
                           "offset 45] TerminalXMLCall EXCEPTION:"});
}

// Texts of requests and of the system. Run once more on Windows in a Wine
// process whose ANSI code page is 1251 (tests/CMakeLists.txt).
class DeviceText : public DeviceTest {};

std::vector<std::string> LogLinesWith(const std::vector<std::string>& log,
                                      const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : log) {
    if (Has(line, part)) found.push_back(line);
  }
  return found;
}

struct QuotedValueCase {
  const char* name;
  std::string settings;  // of the AUTHINIT that names the gateway
  std::string first;     // a first request of its own, else that AUTHINIT
  std::string call;      // a later request, if any
  std::string message;
  std::string logLine;  // the log line that carries the message
  std::string report;   // the exception report's context
};

// A failure whose message quotes a value of the request gives that value
// back as it was sent, in the answer, the log and the exception report,
// whatever the system's ANSI code page.
TEST_F(DeviceText, FailureMessagesQuoteRequestValuesAsSent) {
  const SimGateway gateway;
  const std::string sale =
      Tx("authorize", {Op("P1", "pay", "12.5")}, "<Order><Guests count=\"четыре\"/></Order>");
  const std::string guests = "Attribute count: 'четыре' is not a valid integer value";
  const std::string version = "Attribute MaxProtocolVersion: 'абв' is not a valid integer value";
  const QuotedValueCase cases[] = {
      {"guest count", "<SendNumOfGuests>1</SendNumOfGuests>", "", sale, guests,
       "EXP TerminalXMLCall OutXML:", "TerminalXMLCall EXCEPTION:"},
      {"MaxProtocolVersion", "", "<AUTHINIT MaxProtocolVersion=\"абв\"/>", "", version,
       "ERR Initialization exception: " + version, "Initialization exception:"},
  };
  for (const QuotedValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(LogFile(kNumber));
    std::filesystem::remove(dir_.file("drv.stk"));
    std::shared_ptr<TUQVdevice> device =
        Create(kNumber, c.first.empty() ? AuthInit(gateway.Folder(), c.settings) : c.first);
    std::string answer;
    if (!c.call.empty()) {
      ASSERT_TRUE(device->Initialized());
      EXPECT_EQ(device->Call(c.call, answer), TCallOutcome::Answered);
      EXPECT_TRUE(Has(answer,
                      "task=\"authorize\" hardErrorCode=\"0\" softErrorCode=\"1\" "
                      "errorText=\"TerminalXMLCall EXCEPTION: " +
                          c.message + "\""))
          << answer;
    }
    device.reset();

    const std::vector<std::string> lines = LogLinesWith(LogLines(kNumber), c.message);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(c.logLine)) << lines[0];
    EXPECT_EQ(Reports(), std::vector<std::string>{"[EXC:tarnex::EConvertError:" + c.message + "] " +
                                                  c.report});
  }
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{});
}

// A word in the system's ANSI code page and in UTF-8.
struct AnsiSample {
  std::uint32_t codePage;
  std::string ansi;
  std::string utf8;
};

// The sample of the code page the system reads as ANSI: 1251 (Russian
// Windows), 1252 (Western Windows) or UTF-8 (POSIX). When the environment
// names the code page the test runs in, it must be that one.
AnsiSample SystemAnsiSample() {
  const AnsiSample samples[] = {
      {1251, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {1252, "\xC9t\xE9", "Été"},
      {65001, "Привет", "Привет"},
  };
  for (const AnsiSample& sample : samples) {
    if (platform::DecodeCodePage(platform::kAnsiCodePage, sample.ansi) ==
        platform::DecodeUtf8(sample.utf8)) {
      if (const char* expected = std::getenv("TARNEX_TEST_ANSI_CODE_PAGE")) {
        EXPECT_EQ(std::to_string(sample.codePage), expected);
      }
      return sample;
    }
  }
  ADD_FAILURE() << "no sample for the system's ANSI code page";
  return samples[2];
}

// The simulator's escapes for the bytes outside ASCII.
std::string SimEscaped(const std::string& bytes) {
  std::string escaped;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      escaped += c;
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", byte);
    escaped += hex;
  }
  return escaped;
}

// The messages of the system and of libraries are in the ANSI code page and
// still reach the answer as UTF-8; the driver's own UTF-8 messages are left
// as they are.
TEST_F(DeviceText, LibraryMessagesAreReadInTheAnsiCodePage) {
  const AnsiSample sample = SystemAnsiSample();
  SCOPED_TRACE(sample.codePage);

  const SimGateway gateway("throw.zxAuthRequest = " + SimEscaped(sample.ansi) + "\n");
  std::shared_ptr<TUQVdevice> device = Create(kNumber, AuthInit(gateway.Folder()));
  ASSERT_TRUE(device->Initialized());
  std::string answer;
  EXPECT_EQ(device->Call(Tx("authorize", {Op("P1", "pay", "12.5")}), answer),
            TCallOutcome::Answered);
  EXPECT_TRUE(Has(answer, "hardErrorCode=\"1\" softErrorCode=\"0\" errorText=\"EXCEPTION: " +
                              sample.utf8 + "\""))
      << answer;
  device.reset();

  const std::runtime_error library(sample.ansi);
  const EConvertError ansi(sample.ansi);
  const EConvertError quoted("'" + sample.utf8 + "'", TMessageEncoding::Utf8);
  const EXmlParseError parse("Error: " + sample.utf8);
  EXPECT_EQ(FailureMessageUtf8(library), sample.utf8);
  EXPECT_EQ(FailureMessageUtf8(ansi), sample.utf8);
  EXPECT_EQ(FailureMessageUtf8(quoted), "'" + sample.utf8 + "'");
  EXPECT_EQ(FailureMessageUtf8(parse), "Error: " + sample.utf8);
}

}  // namespace
}  // namespace tarnex::test
