#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/device_rig.h"
#include "driver/proto_rig.h"
#include "driver/uqvDevice.h"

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

}  // namespace
}  // namespace tarnex::test
