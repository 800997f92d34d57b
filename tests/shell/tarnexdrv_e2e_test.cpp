// End to end: the built tarnexdrv, copied into a temporary folder of its own
// (its logs go beside it), run as a child process with the gateway simulator
// in another folder, and talked to over HTTP on 127.0.0.1 as a host does.
// What the server alone does is tested against THttpServer; here each
// behaviour is seen through the whole process: its command line, its
// caption on standard error, its end, its files and its watchdog.
#include <boost/asio.hpp>
#include <filesystem>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "common/ansi_folder.h"
#include "common/ansi_word.h"
#include "common/child_process.h"
#include "common/host_tool.h"
#include "common/log_lines.h"
#include "common/sim_gateway.h"
#include "common/test_util.h"
#include "driver/device_rig.h"
#include "http_test_client.h"
#include "platform/file_size_limit_test_helper.h"
#include "shell/uRequestHandler.h"

namespace tarnex {
namespace {

using namespace std::chrono_literals;
using test::ConnectionRefused;
using test::Exchange;
using test::Has;
using test::HostTool;
using test::RawConnection;
using test::ReadFile;
using test::ReadLogLines;
using test::SimGateway;
using test::TempDir;
using test::WaitUntil;
using tcp = boost::asio::ip::tcp;

const std::string kCaption = "Velsor TARNEX terminal driver (XML) v. 7.55.19.0 Port ";
const std::string kListening = "Listening on 127.0.0.1:";
const std::string kBom = "\xEF\xBB\xBF";
const std::string kInitOk = "task=\"init\" hardErrorCode=\"0\" softErrorCode=\"0\" errorText=\"\"";
// The answer to a first request that is the empty text.
const std::string kEmptyFirstRequestAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<AUTHTRANSACTIONRESULT task=\"init\" "
    "hardErrorCode=\"0\" softErrorCode=\"1\" errorText=\"On initialisation invalid AUTHINIT or "
    "xmlConfig xml format\" protocolVersion=\"12\" dllVersion=\"7.55.19.0\">\r\n\t<OPTIONS>\r\n"
    "\t\t<OPTION Name=\"discount\"/>\r\n\t\t<OPTION Name=\"SeqTransactionID\"/>\r\n\t</OPTIONS>\r\n"
    "</AUTHTRANSACTIONRESULT>";
const std::string kDoneAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<AUTHTRANSACTIONRESULT task=\"done\" "
    "hardErrorCode=\"0\" softErrorCode=\"0\" errorText=\"\" orderId=\"\">\r\n\t<PRINTUNFISCAL/>\r\n"
    "</AUTHTRANSACTIONRESULT>";

std::string WatchdogLine(const std::string& outcome) {
  return "WRN ThreadWaitMutex.WaitForMultipleObjects => " + outcome;
}

std::string Example(const std::string& name) {
  return ReadFile(std::string(TARNEX_EXAMPLES) + "/" + name + ".xml");
}

// examples/authinit.xml naming the simulator's folder, in UTF-8 as the
// document is.
std::string AuthInit(const SimGateway& gateway) {
  std::string text = Example("authinit");
  const std::string folder = "StringValue=\"gateway/\"";
  text.replace(text.find(folder), folder.size(),
               "StringValue=\"" + test::AnsiToUtf8(gateway.Folder()) + "\"");
  return text;
}

// A request as a host sends it: the body by its length, as "text/xml".
std::string Post(const std::string& target, const std::string& body,
                 const std::string& method = "POST") {
  return method + " " + target +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Reply(const std::string& statusLine, const std::string& contentType,
                  const std::string& body) {
  return "HTTP/1.1 " + statusLine + "\r\n" +
         (contentType.empty() ? "" : "Content-Type: " + contentType + "\r\n") +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

std::string XmlReply(const std::string& body) { return Reply("200 OK", "xml", body); }

// The body of a handler's answer; its head must be that of a 200 "xml" one.
std::string BodyOf(const std::string& reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  if (end == std::string::npos) {
    ADD_FAILURE() << "no answer head: " << reply;
    return {};
  }
  std::string body = reply.substr(end + 4);
  const std::string expected = XmlReply(body);
  EXPECT_EQ(reply.substr(0, end + 4), expected.substr(0, expected.size() - body.size()));
  return body;
}

std::string Call(std::uint16_t port, const std::string& body,
                 const std::string& target = kCallPath) {
  return BodyOf(Exchange(port, Post(target, body)));
}

// The part of the text from the first `open` to the end of the first `close` after it.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t from = text.find(open);
  const std::size_t to = text.find(close, from);
  if (from == std::string::npos || to == std::string::npos) return {};
  return text.substr(from, to + close.size() - from);
}

// A port that nothing listens on now; the system's pick.
std::uint16_t FreePort() {
  boost::asio::io_context ioc;
  tcp::acceptor acceptor(ioc, {boost::asio::ip::address_v4::loopback(), 0});
  return acceptor.local_endpoint().port();
}

// A copy of tarnexdrv (a hard link where the file system allows) in a
// folder of its own, run with the arguments; its standard error, which
// starts with the caption, is read line by line.
class DriverProcess {
 public:
  // nonAscii installs it in a folder of a name outside ASCII.
  explicit DriverProcess(const std::vector<std::string>& args, bool nonAscii = false)
      : ansi_(nonAscii ? std::make_optional<test::AnsiFolder>(dir_) : std::nullopt),
        program_(Install()),
        process_(program_, args, test::ChildStdErr::ToOutput),
        caption_(process_.ReadLine()) {}

  const std::string& Caption() const { return caption_; }
  std::string ReadLine() { return process_.ReadLine(); }

  // The port of the "Listening on" line that must come next.
  std::uint16_t ListeningPort() {
    const std::string line = ReadLine();
    if (!line.starts_with(kListening)) {
      ADD_FAILURE() << "not listening: " << line;
      return 0;
    }
    return static_cast<std::uint16_t>(std::stoul(line.substr(kListening.size())));
  }

  std::string File(const std::string& name) const { return dir_.file(name); }
  // A file beside the program, for the standard library.
  std::filesystem::path Path(const std::string& name) const {
    return ansi_ ? ansi_->Path(name) : dir_.path() / name;
  }
  std::string LogFile(int instance) const {
    return File("tarnexdrv_" + std::to_string(instance) + ".log");
  }
  // The lines of the watchdog's log; read them once the process has ended.
  std::vector<std::string> WatchdogLines() const { return ReadLogLines(File("tarnexdrv.log")); }

  // Waits for the process to end by itself: its exit code.
  int Ended() { return process_.WaitFor(10s); }
  // Ends it from outside, as the system or a host does: its exit code.
  int Terminate() {
    process_.RequestEnd();
    return Ended();
  }

 private:
  // The program's path as the system names it.
  std::string Install() const {
    const std::string name = std::filesystem::path(TARNEX_DRIVER_PROGRAM).filename().string();
    std::error_code linked;
    std::filesystem::create_hard_link(TARNEX_DRIVER_PROGRAM, Path(name), linked);
    if (linked) std::filesystem::copy_file(TARNEX_DRIVER_PROGRAM, Path(name));
    return ansi_ ? ansi_->File(name) : dir_.file(name);
  }

  TempDir dir_;
  const std::optional<test::AnsiFolder> ansi_;
  const std::string program_;
  test::ChildProcess process_;
  const std::string caption_;
};

TEST(DriverProcess, ThePortOfTheCommandLineInTheCaption) {
  const struct {
    std::vector<std::string> args;
    int port;
  } cases[] = {
      {{}, 1220},         {{"abc"}, 1220},   {{"70000"}, 1220},
      {{"-1"}, 1220},     {{"1220x"}, 1220}, {{"$4C5"}, 1221},
      {{"  $4C5"}, 1221}, {{"0"}, 0},        {{"abc", "", "further"}, 1220},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    DriverProcess driver(c.args);
    EXPECT_EQ(driver.Caption(), kCaption + std::to_string(c.port));
    EXPECT_EQ(driver.Terminate(), 0);
  }
}

TEST(DriverProcess, PortZeroListensOnAFreePortAndIsInstanceNumberZero) {
  DriverProcess driver({"0", ""});
  const std::uint16_t port = driver.ListeningPort();
  ASSERT_NE(port, 0);
  // GET without a body: the empty first request fails initialisation, and
  // the instance stays, so the process goes on serving.
  EXPECT_EQ(Exchange(port, "GET /TerminalXMLCall HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
            XmlReply(kEmptyFirstRequestAnswer));
  EXPECT_EQ(Exchange(port, Post("/nothing", "")),
            Reply("400 Bad Request", "xml", kUnknownFunction));
  EXPECT_EQ(driver.Terminate(), 0);
  // The instance is left alive at the end, and its log's lines are all written.
  const std::string log = ReadFile(driver.LogFile(0));
  EXPECT_TRUE(log.starts_with(kBom));
  EXPECT_TRUE(Has(log, "On initialisation invalid AUTHINIT or xmlConfig xml format")) << log;
  EXPECT_TRUE(Has(ReadFile(driver.File("tarnexdrv.stk")), "Error: no root element"));
  // An empty mutex name starts no watchdog.
  EXPECT_FALSE(std::filesystem::exists(driver.File("tarnexdrv.log")));
}

TEST(DriverProcess, RequestsTheDriverNeverSees) {
  const std::string bare400 = Reply("400 Bad Request", "", "");
  const struct {
    const char* what;
    std::string request;
    std::string reply;
  } cases[] = {
      {"the path in other case", Post("/terminalxmlcall", "<AUTHDONE/>"),
       Reply("400 Bad Request", "xml", kUnknownFunction)},
      {"PUT", Post("/TerminalXMLCall", "<AUTHDONE/>", "PUT"), Reply("200 OK", "", "")},
      {"a header over 8192 bytes",
       "GET /TerminalXMLCall HTTP/1.1\r\nX: " + std::string(9000, 'h') + "\r\n\r\n",
       Reply("431 Request Header Fields Too Large", "", "")},
      {"a body over 16 MiB", "POST /TerminalXMLCall HTTP/1.1\r\nContent-Length: 16777217\r\n\r\n",
       Reply("413 Payload Too Large", "", "")},
      {"a coding besides chunked",
       "POST /TerminalXMLCall HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
       bare400},
      {"chunked on HTTP/1.0",
       "POST /TerminalXMLCall HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", bare400},
      {"two lengths",
       "POST /TerminalXMLCall HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       bare400},
      {"a length and chunked",
       "POST /TerminalXMLCall HTTP/1.1\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
       "0\r\n\r\n",
       bare400},
  };
  DriverProcess driver({"0"});
  const std::uint16_t port = driver.ListeningPort();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exchange(port, c.request), c.reply);
  }
  // The first request that reaches the driver, an abort, finds no instance:
  // answered without a body, it ends the process.
  EXPECT_EQ(Exchange(port, Post(kAbortPath, "<AUTHDONE/>")), XmlReply(""));
  EXPECT_EQ(driver.Ended(), 0);
  EXPECT_FALSE(std::filesystem::exists(driver.LogFile(0)));
}

TEST(DriverProcess, AnUrlEncodedBodyReachesTheDriverAsTheEmptyText) {
  const SimGateway gateway;
  DriverProcess driver({"0"});
  const std::uint16_t port = driver.ListeningPort();
  std::string request = Post(kCallPath, AuthInit(gateway));
  request.replace(request.find("text/xml"), 8, "application/x-www-form-urlencoded");
  EXPECT_EQ(Exchange(port, request), XmlReply(kEmptyFirstRequestAnswer));
  EXPECT_EQ(driver.Terminate(), 0);
}

TEST(DriverProcess, AZeroByteEndsTheRequestText) {
  const SimGateway gateway;
  DriverProcess driver({"0"});
  const std::uint16_t port = driver.ListeningPort();
  EXPECT_TRUE(Has(Call(port, AuthInit(gateway) + std::string("\0<not xml", 9)), kInitOk));
  EXPECT_EQ(driver.Terminate(), 0);
}

// A sale through a path with a query part, then its void as the host sends
// it: with the ext info of the sale's answer, which holds the reference
// number, in a chunked body. AUTHDONE then ends the process after its answer,
// while the host still holds its mutex.
TEST(DriverProcess, ASaleAndItsVoidCarryTheReferenceNumberThroughTheHost) {
  const SimGateway gateway(
      "result = {op},0,10000001,123,427638******1234,12/28,VISA,D0,{amount},643,20261218,120000,"
      "IVANOV IVAN,000000000012345,0001,1,A1B2C3,555000111222\n");
  const TempDir hostDir;
  HostTool host(test::HostMutexName(hostDir, "host"), true);
  const std::uint16_t chosen = FreePort();
  DriverProcess driver({std::to_string(chosen), test::HostMutexName(hostDir, "host")});
  const std::uint16_t port = driver.ListeningPort();
  ASSERT_EQ(port, chosen);

  EXPECT_TRUE(Has(Call(port, AuthInit(gateway), "/TerminalXMLCall?x=1"), kInitOk));
  const std::string sale = Call(port, Example("sale"));
  EXPECT_TRUE(Has(sale, "transactionStatus=\"confirmed\" value=\"12.5\"")) << sale;
  const std::string extInfo = Between(sale, "<EXTTRANSACTIONINFO>", "</EXTTRANSACTIONINFO>");
  EXPECT_TRUE(Has(extInfo, "<EXTTRANSACTIONINFOPART value=\"RRN=555000111222\"/>")) << sale;

  // examples/void.xml with the ext info of the sale's answer.
  std::string voidRequest = Example("void");
  const std::string example = Between(voidRequest, "<EXTTRANSACTIONINFO>", "</EXTTRANSACTIONINFO>");
  voidRequest.replace(voidRequest.find(example), example.size(), extInfo);
  std::ostringstream chunked;
  chunked << "POST /TerminalXMLCall HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
          << std::hex << voidRequest.size() << "\r\n"
          << voidRequest << "\r\n0\r\n\r\n";
  const std::string voided = BodyOf(Exchange(port, chunked.str()));
  EXPECT_TRUE(Has(voided, "task=\"void\" hardErrorCode=\"0\" softErrorCode=\"0\"")) << voided;
  EXPECT_TRUE(Has(voided, "transactionStatus=\"voided\"")) << voided;
  EXPECT_EQ(gateway.Journal(),
            (std::vector<std::string>{"1 1 1250 17", "1 2 1250 17 555000111222"}));

  EXPECT_EQ(Exchange(port, Post(kCallPath, Example("authdone"))), XmlReply(kDoneAnswer));
  EXPECT_EQ(driver.Ended(), 0);
  const std::vector<std::string> log = ReadLogLines(driver.LogFile(port));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "EXP UQV stop driver");
  EXPECT_EQ(driver.WatchdogLines(),
            std::vector<std::string>{WatchdogLine("WAIT_OBJECT_1 (Event)")});
}

// The instance's log file beside the program, by the port; once it has
// grown over LogRotateSize (10 MiB at the least) it moves to generation 1,
// and the new file begins with the byte-order mark and the start-up block.
TEST(DriverProcess, TheInstanceLogBesideTheProgramRotatesWithTheStartUpBlockAhead) {
  const SimGateway gateway;
  const std::uint16_t chosen = FreePort();
  DriverProcess driver({std::to_string(chosen)});
  const std::uint16_t port = driver.ListeningPort();
  ASSERT_EQ(port, chosen);
  EXPECT_TRUE(Has(Call(port, AuthInit(gateway)), kInitOk));

  // A sale made larger than the rotation size by a comment, sent as curl
  // sends large bodies: after "100 Continue".
  std::string sale = Example("sale");
  sale.insert(sale.find("<AUTHOPERATIONS>"), "<!--" + std::string(10 << 20, 'c') + "-->");
  std::string head = Post(kCallPath, sale);
  head.resize(head.size() - sale.size());
  head.insert(head.size() - 2, "Expect: 100-continue\r\n");
  RawConnection connection(port);
  connection.Send(head);
  EXPECT_EQ(connection.ReadHeader(), "HTTP/1.1 100 Continue\r\n\r\n");
  connection.Send(sale);
  EXPECT_TRUE(Has(BodyOf(connection.ReadToEnd()), "transactionStatus=\"confirmed\""));
  EXPECT_EQ(Call(port, Example("authdone")), kDoneAnswer);
  EXPECT_EQ(driver.Ended(), 0);

  const std::string name = "tarnexdrv_" + std::to_string(port);
  const std::string first = ReadFile(driver.File(name + ".1.log"));
  const std::string current = ReadFile(driver.File(name + ".log"));
  EXPECT_GT(first.size(), 10u << 20);
  EXPECT_TRUE(first.starts_with(kBom));
  EXPECT_TRUE(current.starts_with(kBom + "\r\n++++++++++++ copy of init block enter { "));
  EXPECT_TRUE(Has(current, "Start Velsor TARNEX terminal driver (XML) Version 7.55.19.0"));
  EXPECT_TRUE(Has(current, "copy of init block leave }"));
  EXPECT_TRUE(Has(current, "UQV stop driver"));
}

// A shop whose system writes another alphabet, with the program and the
// gateway in folders named in it: the library is found and loaded, the log
// and the exception report lie beside the program under their own names.
TEST(DriverProcess, NonAsciiProgramAndGatewayFoldersServeASaleTheLogAndTheReport) {
  const SimGateway gateway("", true, true);
  const std::uint16_t chosen = FreePort();
  DriverProcess driver({std::to_string(chosen)}, true);
  const std::uint16_t port = driver.ListeningPort();
  ASSERT_EQ(port, chosen);
  EXPECT_TRUE(Has(Call(port, AuthInit(gateway)), kInitOk));
  const std::string sale = Call(port, Example("sale"));
  EXPECT_TRUE(Has(sale, "transactionStatus=\"confirmed\"")) << sale;
  gateway.Configure("fault.zxAuthRequest = null_write\n");
  const std::string faulted = Call(port, Example("sale"));
  EXPECT_TRUE(Has(faulted, "hardErrorCode=\"1\"")) << faulted;
  EXPECT_EQ(Call(port, Example("authdone")), kDoneAnswer);
  EXPECT_EQ(driver.Ended(), 0);

  const std::vector<std::string> log =
      ReadLogLines(driver.Path("tarnexdrv_" + std::to_string(port) + ".log"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "EXP UQV stop driver");
  EXPECT_TRUE(Has(ReadFile(driver.Path("tarnexdrv.stk")), "zxAuthRequest EXCEPTION:"));
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{"1 1 1250 17"});
  // Nothing under another name: the program, its log and its report.
  const auto entries = std::distance(std::filesystem::directory_iterator(driver.Path("")),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 3);
}

TEST(DriverProcess, AMutexNameThatNamesNoMutexIsLoggedAndTheProcessGoesOn) {
  const TempDir hostDir;
  DriverProcess driver({"0", test::HostMutexName(hostDir, "none")});
  const std::uint16_t port = driver.ListeningPort();
  EXPECT_EQ(Exchange(port, Post("/nothing", "")),
            Reply("400 Bad Request", "xml", kUnknownFunction));
  EXPECT_EQ(driver.Terminate(), 0);
  EXPECT_EQ(driver.WatchdogLines(), std::vector<std::string>{WatchdogLine("WAIT_FAILED")});
}

TEST(DriverProcess, AMutexNobodyHoldsEndsTheProcessAtOnce) {
  const TempDir hostDir;
  HostTool host(test::HostMutexName(hostDir, "host"), false);
  DriverProcess driver({"0", test::HostMutexName(hostDir, "host")});
  EXPECT_EQ(driver.Ended(), 0);
  EXPECT_EQ(driver.WatchdogLines(),
            std::vector<std::string>{WatchdogLine("WAIT_OBJECT_0 (Mutex)")});
}

TEST(DriverProcess, AHostEndingWhileHoldingItsMutexEndsTheProcess) {
  const TempDir hostDir;
  HostTool host(test::HostMutexName(hostDir, "host"), true);
  DriverProcess driver({"0", test::HostMutexName(hostDir, "host")});
  EXPECT_NE(driver.ListeningPort(), 0);
  host.Die();
  EXPECT_EQ(driver.Ended(), 0);
  EXPECT_EQ(driver.WatchdogLines(),
            std::vector<std::string>{WatchdogLine("WAIT_ABANDONED_0 (Mutex)")});
}

// The host releases its mutex while a sale waits at the terminal: the end
// stops the listener at once, lets the sale be answered in full, and leaves
// the instance undestroyed.
TEST(DriverProcess, TheHostReleasingItsMutexDuringASaleEndsTheProcessAfterTheAnswer) {
  const SimGateway gateway("gate = gate.txt\n");
  const TempDir hostDir;
  HostTool host(test::HostMutexName(hostDir, "host"), true);
  DriverProcess driver({"0", test::HostMutexName(hostDir, "host")});
  const std::uint16_t port = driver.ListeningPort();
  EXPECT_TRUE(Has(Call(port, AuthInit(gateway)), kInitOk));

  auto sale = std::async(std::launch::async, [port] { return Call(port, Example("sale")); });
  EXPECT_TRUE(WaitUntil([&] { return gateway.Journal().size() == 1; }));
  host.Release();
  const bool listenerClosed = WaitUntil([port] { return ConnectionRefused(port); });
  test::WriteFile(gateway.Folder() + "gate.txt", "");
  EXPECT_TRUE(listenerClosed);
  EXPECT_TRUE(Has(sale.get(), "transactionStatus=\"confirmed\""));
  EXPECT_EQ(driver.Ended(), 0);
  EXPECT_EQ(driver.WatchdogLines(),
            std::vector<std::string>{WatchdogLine("WAIT_OBJECT_0 (Mutex)")});
  EXPECT_FALSE(Has(ReadFile(driver.LogFile(0)), "UQV stop driver"));
}

// The port is taken: the failure goes to standard error, and the process
// runs on without HTTP until its watchdog ends it.
TEST(DriverProcess, APortInUseIsReportedAndTheProcessWaitsForItsHost) {
  boost::asio::io_context ioc;
  tcp::acceptor taken(ioc, {boost::asio::ip::address_v4::loopback(), 0});
  const TempDir hostDir;
  HostTool host(test::HostMutexName(hostDir, "host"), true);
  DriverProcess driver(
      {std::to_string(taken.local_endpoint().port()), test::HostMutexName(hostDir, "host")});
  EXPECT_EQ(driver.ReadLine(),
            "tarnexdrv: Could not bind socket. Address and port are already in use.");
  host.Release();
  EXPECT_EQ(driver.Ended(), 0);
  EXPECT_EQ(driver.WatchdogLines(),
            std::vector<std::string>{WatchdogLine("WAIT_OBJECT_0 (Mutex)")});
}

// A client that is still sending its request holds up neither the others
// nor the end.
TEST(DriverProcess, AnEndFromOutsideCutsOffARequestStillBeingSent) {
  DriverProcess driver({"0"});
  const std::uint16_t port = driver.ListeningPort();
  RawConnection slow(port);
  slow.Send("POST /TerminalXMLAbort HTTP/1.1\r\nContent-Length: 100\r\n\r\n<AUTH");
  EXPECT_EQ(Exchange(port, Post("/nothing", "")),
            Reply("400 Bad Request", "xml", kUnknownFunction));
  EXPECT_EQ(driver.Terminate(), 0);
  EXPECT_EQ(slow.ReadToEnd(), "");
  EXPECT_FALSE(std::filesystem::exists(driver.LogFile(0)));
}

// A sale queued behind another that the terminal holds, whose host gives up
// (closes, or resets, its connection) before its turn: it never reaches the
// gateway, and the log says why.
// How a client of a queued sale leaves, and what it reads then (a client
// that only closed its sending side still reads).
enum class Departure { Close, Reset, BytesThenClose, HalfClose };

void Depart(tcp::socket& client, Departure how) {
  switch (how) {
    case Departure::Close:
      break;
    case Departure::Reset:
      client.set_option(boost::asio::socket_base::linger(true, 0));
      break;
    case Departure::BytesThenClose:
      boost::asio::write(client, boost::asio::buffer(std::string("\r\n") + Post(kCallPath, "x")));
      break;
    case Departure::HalfClose:
      client.shutdown(tcp::socket::shutdown_send);
      return;
  }
  client.close();
}

std::string ReadToEnd(tcp::socket& client) {
  std::string all;
  char buffer[4096];
  boost::system::error_code ec;
  while (!ec) all.append(buffer, client.read_some(boost::asio::buffer(buffer), ec));
  return all;
}

TEST(DriverProcess, AQueuedSaleWhoseClientHasGoneNeverReachesTheGateway) {
  const std::pair<const char*, Departure> cases[] = {
      {"closed", Departure::Close},
      {"reset", Departure::Reset},
      {"more bytes, then closed", Departure::BytesThenClose},
      {"half-closed", Departure::HalfClose},
  };
  for (const auto& [what, how] : cases) {
    SCOPED_TRACE(what);
    const SimGateway gateway("gate = gate.txt\n");
    DriverProcess driver({"0"});
    const std::uint16_t port = driver.ListeningPort();
    ASSERT_TRUE(Has(Call(port, AuthInit(gateway)), kInitOk));

    auto held = std::async(std::launch::async, [port] { return Call(port, Example("sale")); });
    ASSERT_TRUE(WaitUntil([&] { return gateway.Journal().size() == 1; }));
    boost::asio::io_context ioc;
    tcp::socket queued(ioc);
    queued.connect({boost::asio::ip::address_v4::loopback(), port});
    boost::asio::write(queued, boost::asio::buffer(Post(kCallPath, Example("sale"))));
    // Whether the handler has taken it yet or not, it can only find the
    // client gone once it is its turn.
    std::this_thread::sleep_for(200ms);
    Depart(queued, how);
    test::WriteFile(gateway.Folder() + "gate.txt", "");
    EXPECT_TRUE(Has(held.get(), "transactionStatus=\"confirmed\""));
    // Before the end: AUTHDONE must not overtake the queued sale.
    EXPECT_TRUE(WaitUntil([&] {
      return Has(ReadFile(driver.LogFile(0)),
                 "TerminalXMLCall dropped, the client has gone; InXML:");
    }));
    // No answer at all, not an empty one.
    if (how == Departure::HalfClose) {
      EXPECT_EQ(ReadToEnd(queued), "");
    }

    EXPECT_EQ(Exchange(port, Post(kCallPath, Example("authdone"))), XmlReply(kDoneAnswer));
    EXPECT_EQ(driver.Ended(), 0);
    EXPECT_EQ(gateway.Journal(), std::vector<std::string>{"1 1 1250 17"});
  }
}

// A sale whose client gave up while it waited in the listen backlog behind
// a full server is not run once the server gets to it.
TEST(DriverProcess, ASaleWhoseClientGaveUpInTheBacklogNeverReachesTheGateway) {
  const SimGateway gateway;
  DriverProcess driver({"0"});
  const std::uint16_t port = driver.ListeningPort();
  ASSERT_TRUE(Has(Call(port, AuthInit(gateway)), kInitOk));
  boost::asio::io_context ioc;
  std::vector<tcp::socket> idle;
  constexpr int kConnectionLimit = 256;
  // Each holds a slot once its "100 Continue" has come: the server waits
  // for its body.
  const std::string header =
      "POST /TerminalXMLCall HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\n";
  for (int i = 0; i < kConnectionLimit; ++i) {
    tcp::socket& socket = idle.emplace_back(ioc);
    socket.connect({boost::asio::ip::address_v4::loopback(), port});
    boost::asio::write(socket, boost::asio::buffer(header));
    std::string continued;
    boost::asio::read_until(socket, boost::asio::dynamic_buffer(continued), "\r\n\r\n");
  }
  {
    tcp::socket gaveUp(ioc);
    gaveUp.connect({boost::asio::ip::address_v4::loopback(), port});
    boost::asio::write(gaveUp, boost::asio::buffer(Post(kCallPath, Example("sale"))));
    std::this_thread::sleep_for(200ms);
  }
  // One slot, so the server takes the one that gave up before this sale,
  // and ends with it before it takes the next.
  idle.front().close();
  EXPECT_TRUE(Has(Call(port, Example("sale")), "transactionStatus=\"confirmed\""));
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{"1 1 1250 17"});
  idle.clear();
  EXPECT_EQ(Exchange(port, Post(kCallPath, Example("authdone"))), XmlReply(kDoneAnswer));
  EXPECT_EQ(driver.Ended(), 0);
  EXPECT_EQ(gateway.Journal(), std::vector<std::string>{"1 1 1250 17"});
}

// The size of the instance log file on a full disk: it takes no byte more.
constexpr std::int64_t kFullLogFile = 1 << 20;

// tarnexdrv on port 0 whose files cannot grow over kFullLogFile, with the
// instance log already that large: its disk is full before the first
// request.
std::unique_ptr<DriverProcess> StartedWithAFullLogDisk(std::uint16_t& port) {
  std::unique_ptr<DriverProcess> driver;
  {
    const platform::FileSizeLimit full(kFullLogFile);
    driver = std::make_unique<DriverProcess>(std::vector<std::string>{"0"});
  }
  port = driver->ListeningPort();
  std::string filler;
  while (filler.size() < kFullLogFile) filler += "earlier\r\n";
  filler.resize(kFullLogFile - 2);
  test::WriteFile(driver->LogFile(0), filler + "\r\n");
  return driver;
}

// Sales answered while the log takes nothing: lines are dropped after one
// bounded wait instead of holding the payments.
void SellWhileTheLogIsFull(std::uint16_t port, const SimGateway& gateway) {
  EXPECT_TRUE(Has(Call(port, AuthInit(gateway)), kInitOk));
  for (int sale = 0; sale < 80; ++sale) {
    SCOPED_TRACE(sale);
    ASSERT_TRUE(Has(Call(port, Example("sale")), "transactionStatus=\"confirmed\""));
  }
}

// A full log disk holds no payment: every sale is answered, standard error
// says why the log is not written, and once there is room again the log
// goes on with the count of the lines lost, every line whole.
TEST(DriverProcess, AFullLogDiskHoldsNoSaleAndTheLogResumesWithTheLostLinesCounted) {
  if (!platform::FileSizeLimit::Supported()) GTEST_SKIP() << "no file size limit here";
  const SimGateway gateway;
  std::uint16_t port = 0;
  const std::unique_ptr<DriverProcess> driver = StartedWithAFullLogDisk(port);
  const std::string log = driver->LogFile(0);
  SellWhileTheLogIsFull(port, gateway);

  // Room again, as when someone has cleared the disk: the writer thread
  // writes what its ring kept, and the next sale's lines follow the notice.
  std::filesystem::resize_file(log, 0);
  EXPECT_TRUE(WaitUntil([&] { return std::filesystem::file_size(log) > 0; }));
  EXPECT_TRUE(Has(Call(port, Example("sale")), "transactionStatus=\"confirmed\""));
  EXPECT_EQ(Call(port, Example("authdone")), kDoneAnswer);
  EXPECT_EQ(driver->Ended(), 0);

  std::vector<std::string> errors;
  for (std::string line = driver->ReadLine(); !line.empty(); line = driver->ReadLine()) {
    errors.push_back(line);
  }
  const std::string warning = "Error: Cannot write file \"" + log + "\". File too large";
  EXPECT_NE(std::find(errors.begin(), errors.end(), warning), errors.end())
      << testing::PrintToString(errors);

  const std::string content = ReadFile(log);
  EXPECT_TRUE(content.starts_with(kBom + "\r\n++++++++++++ copy of init block enter { "));
  EXPECT_TRUE(content.ends_with("\r\n"));
  const std::vector<std::string> lines = ReadLogLines(log);
  const auto notice = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("WRN ") && Has(line, " log lines lost since ");
  });
  ASSERT_NE(notice, lines.end());
  EXPECT_TRUE(notice->ends_with(": the log file took no bytes")) << *notice;
  for (const std::string& line : lines) {
    const std::string tag = line.substr(0, 4);
    EXPECT_TRUE(tag == "WRN " || tag == "ALW " || tag == "ERR " || tag == "EXP " || tag == "DEV " ||
                tag == "SER " || tag == "PHY " || tag == "TLK ")
        << line;
    // A torn line would run into the next one's time stamp.
    EXPECT_FALSE(Has(line, "] [EXP] ") || Has(line, "] [DEV] ") || Has(line, "] [SER] ")) << line;
  }
  EXPECT_EQ(lines.back(), "EXP UQV stop driver");
}

// An end from outside while the log disk is full ends the process.
TEST(DriverProcess, AFullLogDiskHoldsNoEnd) {
  if (!platform::FileSizeLimit::Supported()) GTEST_SKIP() << "no file size limit here";
  const SimGateway gateway;
  std::uint16_t port = 0;
  const std::unique_ptr<DriverProcess> driver = StartedWithAFullLogDisk(port);
  SellWhileTheLogIsFull(port, gateway);
  EXPECT_EQ(driver->Terminate(), 0);
}

}  // namespace
}  // namespace tarnex
