// Requests per second and latency of full AUTHTRANSACTION sales through a
// running tarnexdrv, against the gateway simulator without delay, and of a
// bare Beast server of the same threading as the driver once had (a thread
// per connection) that reads the request's body and answers a fixed body of
// 600 bytes. One connection per request, as a host makes them. A third
// server, the driver's own HTTP server (THttpServer) answering the bare
// server's fixed body without the driver, tells the server's share of the
// difference from the driver's.
//
// Usage:
//   http_bench serve bare|shell PORT
//     runs the bare server, or THttpServer with the fixed answer, on
//     127.0.0.1:PORT until it is killed;
//   http_bench init DRIVER_PORT GATEWAY_FOLDER
//     initialises the driver's instance (default settings, the simulator in
//     GATEWAY_FOLDER);
//   http_bench measure driver|bare|shell PORT CLIENTS SECONDS
//     CLIENTS threads send sales one after another each for SECONDS, after a
//     short warm-up; prints "requests req/s p50_us p99_us failures";
//   http_bench done DRIVER_PORT
//     ends the driver with AUTHDONE.
// scripts/bench.sh runs the servers on cores of their own and the client on
// others, takes turns over the rounds and counts each server's system calls,
// context switches and threads per request.

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_documents.h"
#include "shell/HttpServer.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBareBodySize = 600;
constexpr auto kStartLimit = std::chrono::seconds(10);

using tarnex::bench::AuthInit;
using tarnex::bench::kSale;
using tarnex::bench::kSaleApproved;

std::string Post(const std::string& body) {
  return "POST /TerminalXMLCall HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n"
         "Connection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// ---- the bare server

void AnswerBare(tcp::socket socket, const std::string& body) {
  beast::error_code ec;
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  http::read(socket, buffer, request, ec);
  if (ec) return;
  http::response<http::string_body> response{http::status::ok, 11};
  response.set(http::field::content_type, "xml");
  response.set(http::field::connection, "close");
  response.body() = body;
  response.prepare_payload();
  http::write(socket, response, ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
}

[[noreturn]] void ServeBare(std::uint16_t port) {
  net::io_context ioc;
  tcp::acceptor acceptor(ioc, {net::ip::address_v4::loopback(), port});
  const std::string body(kBareBodySize, 'x');
  for (;;) {
    tcp::socket socket(ioc);
    acceptor.accept(socket);
    std::thread(AnswerBare, std::move(socket), std::cref(body)).detach();
  }
}

// The driver's server with the bare server's answer in place of the driver.
[[noreturn]] void ServeShell(std::uint16_t port) {
  tarnex::THttpServerSettings settings;
  settings.Port = port;
  const std::string body(kBareBodySize, 'x');
  tarnex::THttpServer server(settings,
                             [&body](const tarnex::THttpRequest&, tarnex::THttpResponse& response) {
                               response.ContentType = "xml";
                               response.Body = body;
                             });
  if (const std::string failure = server.Start(); !failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::exit(EXIT_FAILURE);
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// ---- the client

// One request on a connection of its own, read until the server closes.
std::string Exchange(net::io_context& ioc, const tcp::endpoint& server, const std::string& request,
                     beast::error_code& ec) {
  tcp::socket socket(ioc);
  socket.connect(server, ec);
  if (ec) return {};
  net::write(socket, net::buffer(request), ec);
  if (ec) return {};
  std::string answer;
  char buffer[8192];
  for (;;) {
    const std::size_t n = socket.read_some(net::buffer(buffer), ec);
    answer.append(buffer, n);
    if (ec) break;
  }
  if (ec == net::error::eof) ec = {};
  return answer;
}

// Waits until the server answers the request with 200; false after the limit.
bool FirstAnswer(const tcp::endpoint& server, const std::string& request, std::string& answer) {
  net::io_context ioc;
  const auto deadline = Clock::now() + kStartLimit;
  for (;;) {
    beast::error_code ec;
    answer = Exchange(ioc, server, request, ec);
    if (!ec && answer.starts_with("HTTP/1.1 200 ")) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

struct Measurement {
  long Requests = 0;
  double RequestsPerSecond = 0;
  double P50 = 0;  // microseconds
  double P99 = 0;
  long Failures = 0;
};

double Percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const std::size_t i = std::min(sorted.size() - 1, static_cast<std::size_t>(p * sorted.size()));
  return sorted[i];
}

// `clients` threads send the request one after another each, for `seconds`.
// An answer without `expected` counts as a failure.
Measurement Measure(const tcp::endpoint& server, const std::string& request,
                    const std::string& expected, int clients, double seconds) {
  std::vector<std::vector<double>> latencies(clients);
  std::vector<long> failures(clients, 0);
  std::vector<std::thread> threads;
  std::latch start(clients + 1);
  Clock::time_point begin;
  Clock::time_point end;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      net::io_context ioc;
      latencies[c].reserve(200000);
      start.arrive_and_wait();
      while (Clock::now() < end) {
        const auto t0 = Clock::now();
        beast::error_code ec;
        const std::string answer = Exchange(ioc, server, request, ec);
        const auto t1 = Clock::now();
        if (ec || answer.find(expected) == std::string::npos) ++failures[c];
        latencies[c].push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      }
    });
  }
  begin = Clock::now();
  end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  start.arrive_and_wait();
  for (auto& t : threads) t.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

  std::vector<double> all;
  Measurement m;
  for (int c = 0; c < clients; ++c) {
    all.insert(all.end(), latencies[c].begin(), latencies[c].end());
    m.Failures += failures[c];
  }
  std::sort(all.begin(), all.end());
  m.Requests = static_cast<long>(all.size());
  m.RequestsPerSecond = static_cast<double>(all.size()) / elapsed;
  m.P50 = Percentile(all, 0.50);
  m.P99 = Percentile(all, 0.99);
  return m;
}

// The expected text in every answer of the named server.
std::string ExpectedOf(const std::string& server) {
  return server == "driver" ? std::string(kSaleApproved) : std::string(kBareBodySize, 'x');
}

int Init(std::uint16_t driverPort, const std::string& gatewayFolder) {
  const tcp::endpoint driver(net::ip::address_v4::loopback(), driverPort);
  std::string answer;
  if (!FirstAnswer(driver, Post(AuthInit(gatewayFolder)), answer) ||
      answer.find("softErrorCode=\"0\"") == std::string::npos) {
    std::fprintf(stderr, "the driver did not initialise:\n%s\n", answer.c_str());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

// One measurement, printed as "requests req/s p50 p99 failures"; the count
// is of every request sent, the first and the warm-up's included, so that
// the server's counters over the whole call divide by it.
int MeasureOnce(const std::string& server, std::uint16_t port, int clients, double seconds) {
  const tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
  const std::string sale = Post(kSale);
  std::string answer;
  if (!FirstAnswer(endpoint, sale, answer)) {
    std::fprintf(stderr, "the %s server does not answer\n", server.c_str());
    return EXIT_FAILURE;
  }
  // Warm-up: first connections, first pages of the log file.
  const Measurement warm = Measure(endpoint, sale, ExpectedOf(server), clients, seconds / 4);
  const Measurement m = Measure(endpoint, sale, ExpectedOf(server), clients, seconds);
  std::printf("%ld %.0f %.0f %.0f %ld\n", 1 + warm.Requests + m.Requests, m.RequestsPerSecond,
              m.P50, m.P99, m.Failures + warm.Failures);
  return m.Failures + warm.Failures > 0 ? EXIT_FAILURE : EXIT_SUCCESS;
}

int Done(std::uint16_t driverPort) {
  beast::error_code ec;
  net::io_context ioc;
  (void)Exchange(ioc, {net::ip::address_v4::loopback(), driverPort}, Post("<AUTHDONE/>"), ec);
  return ec ? EXIT_FAILURE : EXIT_SUCCESS;
}

int Usage() {
  std::fprintf(stderr,
               "usage: http_bench serve bare|shell PORT\n"
               "       http_bench init DRIVER_PORT GATEWAY_FOLDER\n"
               "       http_bench measure driver|bare|shell PORT CLIENTS SECONDS\n"
               "       http_bench done DRIVER_PORT\n");
  return 2;
}

std::uint16_t PortOf(const std::string& text) {
  return static_cast<std::uint16_t>(std::stoul(text));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "serve" && args[1] == "bare") ServeBare(PortOf(args[2]));
  if (args.size() == 3 && args[0] == "serve" && args[1] == "shell") ServeShell(PortOf(args[2]));
  if (args.size() == 3 && args[0] == "init") return Init(PortOf(args[1]), args[2]);
  if (args.size() == 5 && args[0] == "measure") {
    return MeasureOnce(args[1], PortOf(args[2]), std::stoi(args[3]), std::stod(args[4]));
  }
  if (args.size() == 2 && args[0] == "done") return Done(PortOf(args[1]));
  return Usage();
}
