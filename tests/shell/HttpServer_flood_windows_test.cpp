#include <gtest/gtest.h>

#include <vector>

#include "echo_server.h"

namespace tarnex {
namespace {

using test::ConnectFlood;
using test::EchoServer;
using test::ExpectTheHostServedAfterTheFlood;
using test::FloodSettings;

// No descriptor limit to run out of here: the flood is many times the
// server's slots, every connection of it accepted by the system and queued.
TEST(HttpServer, AFloodOfIdleConnectionsNeitherEndsTheServerNorKeepsTheHostOut) {
  EchoServer server(FloodSettings());
  boost::asio::io_context ioc;
  constexpr std::size_t kFlood = 64;
  std::vector<boost::asio::ip::tcp::socket> flood = ConnectFlood(ioc, server.Port(), kFlood);
  EXPECT_EQ(flood.size(), kFlood);
  ExpectTheHostServedAfterTheFlood(server, flood);
}

}  // namespace
}  // namespace tarnex
