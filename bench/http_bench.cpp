// Requests per second and latency of full AUTHTRANSACTION sales through a
// running tarnexdrv, against the gateway simulator without delay, side by
// side with a bare Beast server of the same threading (a thread per
// connection) that reads the request's body and answers a fixed body of 600
// bytes. One connection per request, as a host makes them; one client
// sending one request after another, then 8 clients at once. The two servers
// take turns over the rounds, since single runs vary; the medians are
// printed with the ratio driver/bare. A third server, the driver's own
// HTTP server (THttpServer) answering the bare server's fixed body without
// the driver, tells the server's share of the difference from the driver's.
//
// Usage:
//   http_bench serve bare|shell PORT
//     runs the bare server, or THttpServer with the fixed answer, on
//     127.0.0.1:PORT until it is killed;
//   http_bench run DRIVER_PORT BARE_PORT SHELL_PORT GATEWAY_FOLDER [ROUNDS [SECONDS]]
//     initialises the driver's instance (default settings, the simulator in
//     GATEWAY_FOLDER), measures for SECONDS (2) each time over ROUNDS (5)
//     rounds, then ends the driver with AUTHDONE.
// scripts/bench.sh starts both servers on cores of their own and the client
// on others.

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

#include "shell/HttpServer.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

const int kClientCounts[] = {1, 8};
constexpr std::size_t kBareBodySize = 600;
constexpr auto kStartLimit = std::chrono::seconds(10);

const char kSale[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<AUTHTRANSACTION task=\"authorize\" terminalId=\"T1\" orderId=\"B-17\">\r\n"
    "  <AUTHOPERATIONS>\r\n"
    "    <AUTHOPERATION payId=\"1\" transactionStatus=\"created\" value=\"12.50\" "
    "transactionNumber=\"17\" extIntegerInfo=\"0\" inputType=\"manual\" payTransType=\"pay\"/>\r\n"
    "  </AUTHOPERATIONS>\r\n"
    "</AUTHTRANSACTION>\r\n";
const char kSaleApproved[] = "task=\"authorize\" hardErrorCode=\"0\" softErrorCode=\"0\"";

std::string AuthInit(const std::string& gatewayFolder) {
  return "<AUTHINIT MaxProtocolVersion=\"55\"><DriverParameters><Parameter Name=\"ZorbsslPath\" "
         "StringValue=\"" +
         gatewayFolder + "\"/></DriverParameters></AUTHINIT>";
}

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
  m.RequestsPerSecond = static_cast<double>(all.size()) / elapsed;
  m.P50 = Percentile(all, 0.50);
  m.P99 = Percentile(all, 0.99);
  return m;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Series {
  std::vector<double> Rps, P50, P99;
  void Add(const Measurement& m) {
    Rps.push_back(m.RequestsPerSecond);
    P50.push_back(m.P50);
    P99.push_back(m.P99);
  }
};

struct Server {
  const char* Name;
  tcp::endpoint Endpoint;
  std::string Expected;  // in every answer
  Series Results[std::size(kClientCounts)];
};

int Run(std::uint16_t driverPort, std::uint16_t barePort, std::uint16_t shellPort,
        const std::string& gatewayFolder, int rounds, double seconds) {
  const auto loopback = net::ip::address_v4::loopback();
  const std::string fixed(kBareBodySize, 'x');
  Server servers[] = {{"driver", {loopback, driverPort}, kSaleApproved, {}},
                      {"bare", {loopback, barePort}, fixed, {}},
                      {"shell", {loopback, shellPort}, fixed, {}}};
  const std::string sale = Post(kSale);

  std::string answer;
  if (!FirstAnswer(servers[0].Endpoint, Post(AuthInit(gatewayFolder)), answer) ||
      answer.find("softErrorCode=\"0\"") == std::string::npos) {
    std::fprintf(stderr, "the driver did not initialise:\n%s\n", answer.c_str());
    return EXIT_FAILURE;
  }
  for (Server& s : servers) {
    if (!FirstAnswer(s.Endpoint, sale, answer)) {
      std::fprintf(stderr, "the %s server does not answer\n", s.Name);
      return EXIT_FAILURE;
    }
    // Warm-up: first connections, first pages of the log file.
    (void)Measure(s.Endpoint, sale, s.Expected, 1, seconds / 4);
  }

  std::printf("round  server  clients      req/s   p50 us   p99 us\n");
  long failures = 0;
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t k = 0; k < std::size(kClientCounts); ++k) {
      for (std::size_t turn = 0; turn < std::size(servers); ++turn) {
        // Who goes first changes with each round.
        Server& s = servers[(turn + r) % std::size(servers)];
        const Measurement m = Measure(s.Endpoint, sale, s.Expected, kClientCounts[k], seconds);
        s.Results[k].Add(m);
        failures += m.Failures;
        std::printf("%5d  %-6s  %7d  %9.0f  %7.0f  %7.0f%s\n", r + 1, s.Name, kClientCounts[k],
                    m.RequestsPerSecond, m.P50, m.P99, m.Failures > 0 ? "  FAILURES" : "");
      }
    }
  }

  std::printf("\nmedians of %d rounds of %.1f s\n", rounds, seconds);
  std::printf("clients  server     req/s  p50 us  p99 us  /bare\n");
  for (std::size_t k = 0; k < std::size(kClientCounts); ++k) {
    const double bare = Median(servers[1].Results[k].Rps);
    for (const Server& s : servers) {
      const Series& m = s.Results[k];
      std::printf("%7d  %-6s  %8.0f  %6.0f  %6.0f  %5.2f\n", kClientCounts[k], s.Name,
                  Median(m.Rps), Median(m.P50), Median(m.P99), Median(m.Rps) / bare);
    }
  }

  beast::error_code ec;
  net::io_context ioc;
  (void)Exchange(ioc, servers[0].Endpoint, Post("<AUTHDONE/>"), ec);
  if (failures > 0) {
    std::fprintf(stderr, "%ld requests failed\n", failures);
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

int Usage() {
  std::fprintf(stderr,
               "usage: http_bench serve bare|shell PORT\n"
               "       http_bench run DRIVER_PORT BARE_PORT SHELL_PORT GATEWAY_FOLDER "
               "[ROUNDS [SECONDS]]\n");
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
  if (args.size() >= 5 && args.size() <= 7 && args[0] == "run") {
    return Run(PortOf(args[1]), PortOf(args[2]), PortOf(args[3]), args[4],
               args.size() > 5 ? std::stoi(args[5]) : 5,
               args.size() > 6 ? std::stod(args[6]) : 2.0);
  }
  return Usage();
}
