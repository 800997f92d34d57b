// A server for the HTTP server's tests: answers "[path]body"; and the flood
// of idle connections that fills every one of its slots.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "http_test_client.h"
#include "shell/HttpServer.h"

namespace tarnex::test {

// Answers "[path]body" with the content type "xml"; the path "/fail" raises.
class EchoServer {
 public:
  explicit EchoServer(THttpServerSettings settings = {})
      : server_(settings, [this](const THttpRequest& req, THttpResponse& res) {
          ++calls_;
          res.ContentType = "xml";
          if (req.Path == "/fail") throw std::runtime_error("boom <1>");
          res.Body = "[" + req.Path + "]" + req.Body;
        }) {
    const std::string failure = server_.Start();
    EXPECT_EQ(failure, "");
  }

  std::uint16_t Port() const { return server_.Port(); }
  int Calls() const { return calls_.load(); }

 private:
  std::atomic<int> calls_{0};
  THttpServer server_;
};

inline std::string Ok(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: xml\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Few slots, and idle connections cut off soon.
inline THttpServerSettings FloodSettings() {
  THttpServerSettings settings;
  settings.ConnectionLimit = 4;
  settings.ReceiveTimeout = std::chrono::milliseconds(100);
  return settings;
}

// Up to `most` connections that send nothing; stops at the first refused.
inline std::vector<boost::asio::ip::tcp::socket> ConnectFlood(boost::asio::io_context& ioc,
                                                              std::uint16_t port,
                                                              std::size_t most) {
  const boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), port);
  std::vector<boost::asio::ip::tcp::socket> flood;
  for (std::size_t i = 0; i < most; ++i) {
    boost::asio::ip::tcp::socket socket(ioc);
    boost::system::error_code ec;
    socket.connect(endpoint, ec);
    if (ec) break;
    flood.push_back(std::move(socket));
  }
  return flood;
}

// The host, queued behind the flood that the receive deadline cuts off in
// turn, is answered; and again once the flood has gone.
inline void ExpectTheHostServedAfterTheFlood(const EchoServer& server,
                                             std::vector<boost::asio::ip::tcp::socket>& flood) {
  EXPECT_EQ(Exchange(server.Port(), "GET /host HTTP/1.1\r\n\r\n"), Ok("[/host]"));
  flood.clear();
  EXPECT_EQ(Exchange(server.Port(), "GET /again HTTP/1.1\r\n\r\n"), Ok("[/again]"));
  EXPECT_EQ(server.Calls(), 2);
}

}  // namespace tarnex::test
