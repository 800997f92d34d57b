// A raw HTTP client for the shell's tests: real sockets on 127.0.0.1,
// bytes sent exactly as given, the answer read until the server closes.
#pragma once

#include <boost/asio.hpp>
#include <cstdint>
#include <string>

namespace tarnex::test {

class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port, const char* address = "127.0.0.1") : socket_(ioc_) {
    socket_.connect({boost::asio::ip::make_address_v4(address), port});
  }

  // False when the server has closed the connection (or reset it).
  bool Send(const std::string& bytes) {
    boost::system::error_code ec;
    boost::asio::write(socket_, boost::asio::buffer(bytes), ec);
    return !ec;
  }

  // Everything until the server closes its side.
  std::string ReadToEnd() {
    std::string all;
    char buffer[65536];
    for (;;) {
      boost::system::error_code ec;
      const std::size_t n = socket_.read_some(boost::asio::buffer(buffer), ec);
      all.append(buffer, n);
      if (ec) return all;
    }
  }

  // Bytes up to and including the first blank line.
  std::string ReadHeader() {
    std::string all;
    char c;
    while (all.find("\r\n\r\n") == std::string::npos) {
      boost::system::error_code ec;
      if (boost::asio::read(socket_, boost::asio::buffer(&c, 1), ec) != 1) break;
      all += c;
    }
    return all;
  }

 private:
  boost::asio::io_context ioc_;
  boost::asio::ip::tcp::socket socket_;
};

// Sends the request and returns the whole answer.
inline std::string Exchange(std::uint16_t port, const std::string& request) {
  RawConnection connection(port);
  connection.Send(request);
  return connection.ReadToEnd();
}

// True when nothing listens at the address and port.
inline bool ConnectionRefused(std::uint16_t port, const char* address = "127.0.0.1") {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::socket socket(ioc);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::make_address_v4(address), port}, ec);
  return ec == boost::asio::error::connection_refused;
}

}  // namespace tarnex::test
