#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/device_rig.h"
#include "driver/proto_rig.h"
#include "driver/uqvDevice.h"
#include "xml/uXmlWriter.h"

namespace tarnex::test {
namespace {

constexpr std::int32_t kNumber = 1220;

// A sale that is not well-formed XML is answered with the parse error and
// never reaches the terminal, however little is wrong; the same sale in the
// code page it declares runs, its texts read as UTF-8.
TEST_F(DeviceTest, OnlyWellFormedSalesReachTheTerminal) {
  const SimGateway gateway;
  std::shared_ptr<TUQVdevice> device = Create(kNumber, AuthInit(gateway.Folder()));
  ASSERT_TRUE(device->Initialized());

  const std::string sale = Tx("authorize", {Op("P1", "pay", "12.50")});
  const std::size_t afterAmount = sale.find("12.50") + 5;
  const auto withAfterAmount = [&](const std::string& text) {
    return std::string(sale).insert(afterAmount, text);
  };
  const std::string at = " at offset " + std::to_string(afterAmount);
  struct Case {
    const char* name;
    std::string request;
    std::string error;
  };
  const Case cases[] = {
      {"a control after the amount", withAfterAmount("\x01"), "Error: invalid character" + at},
      {"a reference to a control", withAfterAmount("&#x1F;"),
       "Error: reference to an invalid character" + at},
      {"a reference with a capital X", withAfterAmount("&#X30;"),
       "Error: malformed character reference" + at},
      {"a stray quote in the declaration", "<?xml version=\"1.0\" encoding='utf-8\"?>" + sale,
       "Error: malformed XML declaration at offset 35"},
      {"an encoding that is not read", "<?xml version=\"1.0\" encoding=\"koi8-t\"?>" + sale,
       "Error: unsupported encoding \"koi8-t\" at offset 30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer;
    EXPECT_EQ(device->Call(c.request, answer), TCallOutcome::Answered);
    EXPECT_TRUE(Has(answer, "softErrorCode=\"1\"")) << answer;
    EXPECT_TRUE(Has(answer, EscapeXmlAttr(c.error) + "\"")) << answer;
  }
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{});

  std::string declared = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + sale;
  declared.replace(declared.find("B-17"), 4, "\xC7-17");
  std::string answer;
  EXPECT_EQ(device->Call(declared, answer), TCallOutcome::Answered);
  EXPECT_TRUE(Has(answer, "softErrorCode=\"0\" errorText=\"\" orderId=\"\xD0\x97-17\"")) << answer;
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{"1 1 1250 17"});

  // The log has every request as UTF-8: the declared one decoded, one that
  // is not UTF-8 with its bad byte replaced.
  std::string notUtf8 = sale;
  notUtf8.replace(notUtf8.find("B-17"), 4, "\xFF-17");
  EXPECT_EQ(device->Call(notUtf8, answer), TCallOutcome::Answered);
  device.reset();
  std::string log;
  for (const std::string& line : LogLines(kNumber)) log += line + "\n";
  EXPECT_TRUE(Has(log, "orderId=\"\xD0\x97-17\"")) << log;
  EXPECT_TRUE(Has(log, "orderId=\"\xEF\xBF\xBD-17\"")) << log;
  EXPECT_FALSE(Has(log, "\xC7-17"));
  EXPECT_FALSE(Has(log, "\xFF-17"));
}

}  // namespace
}  // namespace tarnex::test
