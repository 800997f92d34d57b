#include "shell/HttpServer.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>

namespace tarnex {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr int kMinBacklog = 128;
constexpr char kPortInUse[] = "Could not bind socket. Address and port are already in use.";
constexpr char kBindFailed[] = "Could not bind socket. ";
constexpr char kUnknownFailure[] = "Internal Server Error";
constexpr char kFormUrlEncoded[] = "application/x-www-form-urlencoded";
// A failed accept (out of descriptors, most often) is not retried at once,
// which would spin for as long as the shortage lasts.
constexpr auto kAcceptRetryDelay = std::chrono::milliseconds(100);

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && beast::iequals(s.substr(0, prefix.size()), prefix);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The request target's path, percent-decoded, without the query part; the
// absolute form ("http://host:port/path") gives its path too. A "%" that is
// not followed by two hexadecimal digits stays as it is.
std::string TargetPath(std::string_view target) {
  if (StartsWithNoCase(target, "http://") || StartsWithNoCase(target, "https://")) {
    const auto authority = target.find("//") + 2;
    const auto end = target.find_first_of("/?", authority);
    target = end == std::string_view::npos ? std::string_view() : target.substr(end);
  }
  target = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(target.size());
  for (std::size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size() && HexValue(target[i + 1]) >= 0 &&
        HexValue(target[i + 2]) >= 0) {
      path += static_cast<char>(HexValue(target[i + 1]) * 16 + HexValue(target[i + 2]));
      i += 2;
    } else {
      path += target[i];
    }
  }
  return path;
}

bool IsFormUrlEncoded(std::string_view contentType) {
  return beast::iequals(Trim(contentType.substr(0, contentType.find(';'))), kFormUrlEncoded);
}

// False for a framing that another parser on the way could read otherwise
// than ours; the conflicts between Content-Length fields, and between them
// and Transfer-Encoding, the parser has refused already.
bool FramingIsUnambiguous(const http::request<http::string_body>& req) {
  int codings = 0;
  bool chunked = false;
  for (const auto& field : req) {
    if (field.name() != http::field::transfer_encoding) continue;
    ++codings;
    chunked = beast::iequals(Trim(field.value()), "chunked");
  }
  if (codings == 0) return true;
  return codings == 1 && chunked && req.version() >= 11;
}

bool ReachesHandler(http::verb method) {
  return method == http::verb::get || method == http::verb::post || method == http::verb::head;
}

// The status that answers a request the parser refused; 0 when the
// connection is only to be closed (the client went away, or was too slow).
int StatusForReadError(const beast::error_code& ec) {
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) return 431;
  if (ec == http::error::end_of_stream || ec == http::error::partial_message) return 0;
  if (ec.category() == http::make_error_code(http::error::bad_target).category()) return 400;
  return 0;
}

}  // namespace

// One connection on a thread of its own. The thread runs the connection's
// own io_context one phase at a time: receiving (with the receive deadline),
// the handler (no deadline, no io_context), sending (with the send deadline),
// and waiting for the client to close. The server's stop cuts the receiving
// and the waiting phases only, so that an answer already in the making is
// written in full.
class THttpServer::TConnection {
 public:
  TConnection(const THttpServerSettings& settings, const THttpHandler& handler)
      : FSettings(settings), FHandler(handler), FStream(FIoc) {}

  tcp::socket& Socket() { return FStream.socket(); }
  bool Finished() const { return FFinished.load(); }

  // The thread's body.
  void Serve() {
    try {
      ServeOneRequest();
    } catch (...) {
      // Out of memory while reading or answering: the connection is dropped.
    }
    beast::error_code ignored;
    FStream.socket().close(ignored);
    FFinished.store(true);
  }

  // From the server's thread: cuts off a phase that may be cut, now or when
  // it begins.
  void Stop() {
    std::lock_guard<std::mutex> lock(FLock);
    FStopping = true;
    if (FCuttable) FIoc.stop();
  }

 private:
  // Runs what was started on the io_context to its end. False when the
  // server's stop cut the phase (then nothing more is to be done).
  bool RunPhase(bool cuttable) {
    {
      // Restarted under the lock: a stop let in between would be undone.
      std::lock_guard<std::mutex> lock(FLock);
      if (cuttable && FStopping) return false;
      FIoc.restart();
      FCuttable = cuttable;
    }
    FIoc.run();
    std::lock_guard<std::mutex> lock(FLock);
    FCuttable = false;
    return !(cuttable && FStopping);
  }

  void ServeOneRequest() {
    // The read buffer's bound is what limits the header, a chunk-size line
    // with its extensions, and the trailer fields.
    beast::flat_buffer buffer(FSettings.HeaderLimit);
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(FSettings.HeaderLimit));
    parser.body_limit(FSettings.BodyLimit);
    beast::error_code ec;
    auto done = [&ec](const beast::error_code& e, std::size_t) { ec = e; };

    FStream.expires_after(FSettings.ReceiveTimeout);
    http::async_read_header(FStream, buffer, parser, done);
    if (!RunPhase(true)) return;
    if (ec) return Refuse(StatusForReadError(ec));
    if (!FramingIsUnambiguous(parser.get())) return Refuse(400);

    if (!parser.is_done()) {
      if (parser.get().version() >= 11 &&
          beast::iequals(Trim(parser.get()[http::field::expect]), "100-continue")) {
        http::response<http::empty_body> proceed{http::status::continue_, 11};
        http::async_write(FStream, proceed, done);
        if (!RunPhase(true) || ec) return;
      }
      http::async_read(FStream, buffer, parser, done);
      if (!RunPhase(true)) return;
      if (ec) return Refuse(StatusForReadError(ec));
    }
    FStream.expires_never();

    http::request<http::string_body> req = parser.release();
    THttpResponse answer;
    if (ReachesHandler(req.method())) {
      THttpRequest in;
      in.Path = TargetPath(req.target());
      if (!IsFormUrlEncoded(req[http::field::content_type])) in.Body = std::move(req.body());
      try {
        FHandler(in, answer);
      } catch (const std::exception& e) {
        answer.Status = 500;
        answer.Body = e.what();
      } catch (...) {
        answer.Status = 500;
        answer.Body = kUnknownFailure;
      }
    }
    Answer(answer);
  }

  void Refuse(int status) {
    if (status == 0) return;
    THttpResponse answer;
    answer.Status = status;
    Answer(answer);
  }

  void Answer(THttpResponse& answer) {
    http::response<http::string_body> res;
    res.version(11);
    res.result(static_cast<unsigned>(answer.Status));
    if (!answer.ContentType.empty()) res.set(http::field::content_type, answer.ContentType);
    res.body() = std::move(answer.Body);
    res.prepare_payload();
    res.set(http::field::connection, "close");

    beast::error_code ec;
    FStream.expires_after(FSettings.SendTimeout);
    http::async_write(FStream, res, [&ec](const beast::error_code& e, std::size_t) { ec = e; });
    RunPhase(false);
    if (ec) return;
    LingerUntilClientCloses();
  }

  // Closing with unread bytes from the client (the rest of a refused body)
  // would reset the connection and could destroy the answer before the
  // client has read it; so the server reads and drops what comes until the
  // client closes, within the send deadline.
  void LingerUntilClientCloses() {
    beast::error_code ec;
    FStream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return;
    FStream.expires_after(FSettings.SendTimeout);
    ReadAndDrop();
    RunPhase(true);
  }

  void ReadAndDrop() {
    FStream.async_read_some(net::buffer(FScratch), [this](const beast::error_code& e, std::size_t) {
      if (!e) ReadAndDrop();
    });
  }

  const THttpServerSettings& FSettings;
  const THttpHandler& FHandler;
  net::io_context FIoc;
  beast::tcp_stream FStream;
  char FScratch[4096];
  std::atomic<bool> FFinished{false};

  std::mutex FLock;
  bool FStopping = false;  // guarded by FLock
  bool FCuttable = false;  // guarded by FLock
};

struct THttpServer::TImpl {
  struct TSlot {
    std::shared_ptr<TConnection> Connection;
    std::thread Thread;
  };

  TImpl(THttpServerSettings settings, THttpHandler handler)
      : Settings(std::move(settings)), Handler(std::move(handler)) {}

  // Runs on the listener thread only. Once the acceptor is closed (the
  // server is stopping) nothing is accepted or retried, even when a
  // connection taken just before the close is still being handed over.
  void AcceptNext() {
    if (!Acceptor.is_open()) return;
    auto connection = std::make_shared<TConnection>(Settings, Handler);
    Acceptor.async_accept(connection->Socket(), [this, connection](const beast::error_code& ec) {
      if (ec == net::error::operation_aborted || !Acceptor.is_open()) return;
      if (ec) {
        RetryTimer.expires_after(kAcceptRetryDelay);
        RetryTimer.async_wait([this](const beast::error_code& e) {
          if (!e) AcceptNext();
        });
        return;
      }
      ReapFinished();
      try {
        std::thread thread([connection] { connection->Serve(); });
        Connections.push_back({connection, std::move(thread)});
      } catch (const std::system_error&) {
        // No thread to be had: the connection is closed unanswered.
      }
      AcceptNext();
    });
  }

  void ReapFinished() {
    for (auto it = Connections.begin(); it != Connections.end();) {
      if (!it->Connection->Finished()) {
        ++it;
        continue;
      }
      it->Thread.join();
      it = Connections.erase(it);
    }
  }

  const THttpServerSettings Settings;
  const THttpHandler Handler;
  net::io_context ListenIoc;
  tcp::acceptor Acceptor{ListenIoc};
  net::steady_timer RetryTimer{ListenIoc};
  std::thread ListenThread;
  std::uint16_t BoundPort = 0;
  // Changed by the listener thread only, and by the destructor once that
  // thread has ended.
  std::list<TSlot> Connections;
};

THttpServer::THttpServer(THttpServerSettings settings, THttpHandler handler)
    : FImpl(std::make_unique<TImpl>(std::move(settings), std::move(handler))) {}

THttpServer::~THttpServer() {
  if (FImpl->ListenThread.joinable()) {
    net::post(FImpl->ListenIoc, [impl = FImpl.get()] {
      beast::error_code ignored;
      impl->Acceptor.close(ignored);
      impl->RetryTimer.cancel();
    });
    FImpl->ListenThread.join();
  }
  for (auto& slot : FImpl->Connections) slot.Connection->Stop();
  for (auto& slot : FImpl->Connections) slot.Thread.join();
}

std::string THttpServer::Start() {
  const auto address =
      FImpl->Settings.AllAddresses ? net::ip::address_v4::any() : net::ip::address_v4::loopback();
  const tcp::endpoint endpoint(address, FImpl->Settings.Port);
  tcp::acceptor& acceptor = FImpl->Acceptor;
  beast::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return ec.message();
  // Lets a restarted driver bind while connections of the last run linger.
  acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return ec == net::error::address_in_use ? kPortInUse : kBindFailed + ec.message();
  }
  const int systemBacklog = net::socket_base::max_listen_connections;
  acceptor.listen(std::max(kMinBacklog, systemBacklog), ec);
  if (!ec) FImpl->BoundPort = acceptor.local_endpoint(ec).port();
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return ec.message();
  }
  FImpl->AcceptNext();
  try {
    FImpl->ListenThread = std::thread([impl = FImpl.get()] { impl->ListenIoc.run(); });
  } catch (const std::system_error& e) {
    beast::error_code ignored;
    acceptor.close(ignored);
    FImpl->BoundPort = 0;
    return e.what();
  }
  return {};
}

std::uint16_t THttpServer::Port() const { return FImpl->BoundPort; }

}  // namespace tarnex
