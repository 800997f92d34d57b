/*
 * Drives the request handler with the real driver core and a simulated gateway, using two sales on
 * one instance. The first is held at the gateway, the second queues behind it and loses its
 * client, and then the gate is opened. The gateway's journal and both responses show which sale
 * went through.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "driver/device_rig.h"
#include "driver/proto_rig.h"
#include "shell/uRequestHandler.h"

namespace tarnex::test {
namespace {

constexpr std::uint16_t kPort = 1220;

THttpResponse Handle(const TRequestHandler& handler, const std::string& body,
                     std::function<bool()> clientWaiting = {}) {
  THttpResponse response;
  handler({"/TerminalXMLCall", body, std::move(clientWaiting)}, response);
  return response;
}

using RequestHandlerConcurrency = DeviceTest;

// Through the driver core's own entry: a sale queued behind one held at the
// terminal, whose client goes while it waits, never reaches the gateway and
// is answered with an empty body; the held sale completes.
TEST_F(RequestHandlerConcurrency, AQueuedSaleWhoseClientHasGoneNeverReachesTheGateway) {
  const SimGateway gateway("gate = gate.txt\n");
  int closes = 0;
  const TRequestHandler handler(kPort, DriverCoreEntry(), [&] { ++closes; });
  EXPECT_TRUE(Has(Handle(handler, AuthInit(gateway.Folder())).Body, "softErrorCode=\"0\""));
  const std::shared_ptr<TUQVdevice> instance = FindInstance(kPort);
  ASSERT_NE(instance, nullptr);

  THttpResponse first;
  THttpResponse second;
  // Atomic because the test thread clears it while the queued call may be reading it.
  std::atomic<bool> secondConnected = true;
  std::thread held([&] {
    first = Handle(handler, Tx("authorize", {Op("P1", "pay", "12.5")}), [] { return true; });
  });
  // The second sale starts only when the first is in the journal; otherwise either could be the
  // one held.
  EXPECT_TRUE(WaitUntil([&] { return gateway.Journal().size() == 1; }));
  std::thread queued([&] {
    second = Handle(handler, Tx("authorize", {Op("P2", "pay", "3")}),
                    [&] { return secondConnected.load(); });
  });
  EXPECT_TRUE(WaitUntil([&] { return instance->WaitingCalls() == 1; }));
  secondConnected = false;
  // Creating the gate file lets the held sale go on. The client must be marked gone before this,
  // or the queued sale could go through.
  WriteFile(gateway.Folder() + "gate.txt", "");
  held.join();
  queued.join();

  EXPECT_EQ(first.Status, 200);
  EXPECT_TRUE(Has(first.Body, "task=\"authorize\" hardErrorCode=\"0\" softErrorCode=\"0\""))
      << first.Body;
  EXPECT_EQ(second.Status, 200);
  EXPECT_EQ(second.Body, "");
  // One entry only: the 12.5 of the first sale appears as 1250, and nothing stands for the second
  // sale's 3.
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{"1 1 1250 17"});
  EXPECT_EQ(closes, 0);
  // Ending the instance leaves none, so the close count goes from 0 to 1 here.
  EXPECT_TRUE(Has(Handle(handler, "<AUTHDONE/>").Body, kDone));
  EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace tarnex::test
