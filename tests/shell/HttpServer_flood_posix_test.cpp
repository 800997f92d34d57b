#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "echo_server.h"
#include "platform/descriptor_limit_test_helper.h"

namespace tarnex {
namespace {

using test::ConnectFlood;
using test::EchoServer;
using test::ExpectTheHostServedAfterTheFlood;
using test::FloodSettings;

TEST(HttpServer, AFloodOfIdleConnectionsNeitherEndsTheServerNorKeepsTheHostOut) {
  EchoServer server(FloodSettings());
  boost::asio::io_context ioc;
  std::vector<boost::asio::ip::tcp::socket> flood;
  {
    // The flood takes every descriptor the process may have, so that the
    // server cannot accept for a while either.
    platform::ScopedDescriptorLimit lowLimit(128);
    constexpr std::size_t kMost = 1000;
    flood = ConnectFlood(ioc, server.Port(), kMost);
    EXPECT_LT(flood.size(), kMost);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ExpectTheHostServedAfterTheFlood(server, flood);
}

}  // namespace
}  // namespace tarnex
