#include "shell/HttpServer.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <list>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/listen_socket.h"
#include "platform/process_limits.h"
#include "shell/HttpWorkerPool.h"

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
// A handler thread without work for this long ends; a host's next request
// comes well within it.
constexpr auto kIdleWorkerLifetime = std::chrono::seconds(30);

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
// than ours; differing Content-Length fields, and Content-Length beside
// Transfer-Encoding, the parser has refused already, but not equal ones.
bool FramingIsUnambiguous(const http::request<http::string_body>& req) {
  int codings = 0;
  int lengths = 0;
  bool chunked = false;
  for (const auto& field : req) {
    if (field.name() == http::field::content_length) ++lengths;
    if (field.name() != http::field::transfer_encoding) continue;
    ++codings;
    chunked = beast::iequals(Trim(field.value()), "chunked");
  }
  if (lengths > 1) return false;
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

// One connection. Receiving, sending and waiting for the client to close run
// on the server's shared io_context; only the handler runs on a pool thread,
// so an idle or slow connection costs a socket and no thread. The server's
// stop cuts the receiving and the waiting phases only, so that an answer
// already in the making is written in full.
class THttpServer::TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(TImpl& server, tcp::socket socket);

  // On the io_context, as are all below but ClientWaiting.
  void Start();
  // Cuts the connection when it is being received or waited for.
  void Cut();

 private:
  enum class TPhase { Receiving, Handling, Sending, Lingering, Finished };

  void OnHeader(const beast::error_code& ec);
  void OnBody(const beast::error_code& ec);
  void Dispatch();
  void Handle();  // on a pool thread
  void Refuse(int status);
  void Send();
  void Linger();
  void ReadAndDrop();
  void Finish();
  // Runs a step; one that fails for want of memory ends the connection.
  template <typename Step>
  void Guarded(Step step) noexcept;
  // On the handler's thread: false once the client has closed or reset.
  bool ClientWaiting();

  TImpl& FServer;
  beast::tcp_stream FStream;
  TPhase FPhase = TPhase::Receiving;
  // The read buffer's bound is what limits the header, a chunk-size line
  // with its extensions, and the trailer fields.
  beast::flat_buffer FBuffer;
  http::request_parser<http::string_body> FParser;
  http::request<http::string_body> FRequest;
  http::response<http::empty_body> FContinue{http::status::continue_, 11};
  THttpResponse FAnswer;
  http::response<http::string_body> FResponse;
  bool FUserNonBlocking = false;  // the handler's thread only
  char FScratch[4096];
  std::list<TConnection*>::iterator FPlace;  // in the server's list once listed
  bool FListed = false;
};

struct THttpServer::TImpl {
  TImpl(THttpServerSettings settings, THttpHandler handler)
      : Settings(std::move(settings)),
        Handler(std::move(handler)),
        Workers(Settings.ConnectionLimit, kIdleWorkerLifetime) {}

  void Listen();
  bool TakeSlot();
  void FreeSlot();
  void Stop();

  const THttpServerSettings Settings;
  const THttpHandler Handler;
  std::uint16_t BoundPort = 0;

  // The connections' io_context, run by IoThread while the server runs.
  net::io_context Ioc;
  net::executor_work_guard<net::io_context::executor_type> KeepRunning{Ioc.get_executor()};
  std::thread IoThread;
  bool Stopping = false;                // the io_context's thread only
  std::list<TConnection*> Connections;  // the io_context's thread only

  // The listener's socket lives on an io_context of its own that is never
  // run: accepting blocks on the listener thread, so neither a wait nor a
  // failed attempt comes before each connection.
  net::io_context ListenIoc;
  tcp::acceptor Acceptor{ListenIoc};
  std::thread ListenThread;

  std::mutex SlotLock;
  std::condition_variable SlotChange;
  std::size_t Open = 0;           // guarded by SlotLock
  bool ListenerStopping = false;  // guarded by SlotLock

  THttpWorkerPool Workers;
};

THttpServer::TConnection::TConnection(TImpl& server, tcp::socket socket)
    : FServer(server), FStream(std::move(socket)), FBuffer(server.Settings.HeaderLimit) {
  FParser.header_limit(static_cast<std::uint32_t>(server.Settings.HeaderLimit));
  FParser.body_limit(server.Settings.BodyLimit);
}

template <typename Step>
void THttpServer::TConnection::Guarded(Step step) noexcept {
  try {
    step();
  } catch (...) {
    Finish();
  }
}

void THttpServer::TConnection::Start() {
  Guarded([this] {
    FServer.Connections.push_back(this);
    FPlace = std::prev(FServer.Connections.end());
    FListed = true;
    if (FServer.Stopping) return Finish();
    FStream.expires_after(FServer.Settings.ReceiveTimeout);
    http::async_read_header(FStream, FBuffer, FParser,
                            [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                              self->Guarded([&] { self->OnHeader(ec); });
                            });
  });
}

void THttpServer::TConnection::Cut() {
  if (FPhase != TPhase::Receiving && FPhase != TPhase::Lingering) return;
  beast::error_code ignored;
  FStream.socket().close(ignored);
}

void THttpServer::TConnection::OnHeader(const beast::error_code& ec) {
  if (ec) return Refuse(StatusForReadError(ec));
  if (!FramingIsUnambiguous(FParser.get())) return Refuse(400);
  if (FParser.is_done()) return Dispatch();
  auto onBody = [self = shared_from_this()](const beast::error_code& e, std::size_t) {
    self->Guarded([&] { self->OnBody(e); });
  };
  if (FParser.get().version() >= 11 &&
      beast::iequals(Trim(FParser.get()[http::field::expect]), "100-continue")) {
    http::async_write(FStream, FContinue,
                      [self = shared_from_this(), onBody](const beast::error_code& e, std::size_t) {
                        self->Guarded([&] {
                          if (e) return self->Finish();
                          http::async_read(self->FStream, self->FBuffer, self->FParser, onBody);
                        });
                      });
    return;
  }
  http::async_read(FStream, FBuffer, FParser, onBody);
}

void THttpServer::TConnection::OnBody(const beast::error_code& ec) {
  if (ec) return Refuse(StatusForReadError(ec));
  Dispatch();
}

void THttpServer::TConnection::Dispatch() {
  FStream.expires_never();
  FRequest = FParser.release();
  if (!ReachesHandler(FRequest.method())) return Send();
  FPhase = TPhase::Handling;
  // The work guard keeps the io_context running until the answer is posted.
  auto handle = [self = shared_from_this(), work = net::make_work_guard(FServer.Ioc)]() mutable {
    self->Handle();
    try {
      net::post(self->FServer.Ioc, [self] { self->Guarded([&] { self->Send(); }); });
    } catch (...) {
      // No memory even for the post: the connection is left to the stop.
    }
  };
  if (FServer.Workers.Run(std::move(handle))) return;
  FAnswer.Status = 503;
  Send();
}

void THttpServer::TConnection::Handle() {
  try {
    THttpRequest in;
    in.Path = TargetPath(FRequest.target());
    if (!IsFormUrlEncoded(FRequest[http::field::content_type]))
      in.Body = std::move(FRequest.body());
    in.ClientWaiting = [this] { return ClientWaiting(); };
    FServer.Handler(in, FAnswer);
  } catch (const std::exception& e) {
    FAnswer.Status = 500;
    FAnswer.Body = e.what();
  } catch (...) {
    FAnswer.Status = 500;
    FAnswer.Body = kUnknownFailure;
  }
}

bool THttpServer::TConnection::ClientWaiting() {
  tcp::socket& socket = FStream.socket();
  beast::error_code ec;
  if (!FUserNonBlocking) {
    socket.non_blocking(true, ec);
    if (ec) return true;
    FUserNonBlocking = true;
  }
  char byte;
  const std::size_t n = socket.receive(net::buffer(&byte, 1), tcp::socket::message_peek, ec);
  if (ec == net::error::would_block) return true;
  return !ec && n > 0;
}

void THttpServer::TConnection::Refuse(int status) {
  if (status == 0) return Finish();
  FAnswer.Status = status;
  Send();
}

void THttpServer::TConnection::Send() {
  FPhase = TPhase::Sending;
  FResponse.version(11);
  FResponse.result(static_cast<unsigned>(FAnswer.Status));
  if (!FAnswer.ContentType.empty()) FResponse.set(http::field::content_type, FAnswer.ContentType);
  FResponse.body() = std::move(FAnswer.Body);
  FResponse.prepare_payload();
  FResponse.set(http::field::connection, "close");
  FStream.expires_after(FServer.Settings.SendTimeout);
  http::async_write(FStream, FResponse,
                    [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                      self->Guarded([&] {
                        if (ec) return self->Finish();
                        self->Linger();
                      });
                    });
}

// Closing with unread bytes from the client (the rest of a refused body)
// would reset the connection and could destroy the answer before the client
// has read it; so the server reads and drops what comes until the client
// closes, within the send deadline.
void THttpServer::TConnection::Linger() {
  beast::error_code ec;
  FStream.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec || FServer.Stopping) return Finish();
  FPhase = TPhase::Lingering;
  FStream.expires_after(FServer.Settings.SendTimeout);
  ReadAndDrop();
}

void THttpServer::TConnection::ReadAndDrop() {
  FStream.async_read_some(net::buffer(FScratch),
                          [self = shared_from_this()](const beast::error_code& e, std::size_t) {
                            self->Guarded([&] {
                              if (e) return self->Finish();
                              self->ReadAndDrop();
                            });
                          });
}

void THttpServer::TConnection::Finish() {
  if (FPhase == TPhase::Finished) return;
  FPhase = TPhase::Finished;
  beast::error_code ignored;
  FStream.socket().close(ignored);
  FStream.expires_never();
  if (FListed) FServer.Connections.erase(FPlace);
  FServer.FreeSlot();
}

// Waits for a free slot, then for a connection, and hands it to the
// io_context. Runs on the listener thread until the server stops.
void THttpServer::TImpl::Listen() {
  while (TakeSlot()) {
    tcp::socket socket(Ioc);
    beast::error_code ec;
    Acceptor.accept(socket, ec);
    bool stopping;
    {
      std::unique_lock<std::mutex> lock(SlotLock);
      stopping = ListenerStopping;
      if (ec && !stopping) {
        SlotChange.wait_for(lock, kAcceptRetryDelay, [this] { return ListenerStopping; });
      }
    }
    if (stopping || ec) {
      FreeSlot();
      if (stopping) break;
      continue;
    }
    try {
      net::post(Ioc, [connection = std::make_shared<TConnection>(*this, std::move(socket))] {
        connection->Start();
      });
    } catch (...) {
      // Out of memory: the connection is closed unanswered.
      FreeSlot();
    }
  }
  beast::error_code ignored;
  Acceptor.close(ignored);
}

bool THttpServer::TImpl::TakeSlot() {
  std::unique_lock<std::mutex> lock(SlotLock);
  SlotChange.wait(lock, [this] { return ListenerStopping || Open < Settings.ConnectionLimit; });
  if (ListenerStopping) return false;
  ++Open;
  return true;
}

void THttpServer::TImpl::FreeSlot() {
  {
    std::lock_guard<std::mutex> lock(SlotLock);
    --Open;
  }
  SlotChange.notify_all();
}

void THttpServer::TImpl::Stop() {
  if (ListenThread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(SlotLock);
      ListenerStopping = true;
    }
    SlotChange.notify_all();
    // A blocking accept wakes only for a connection: this one.
    net::io_context ioc;
    tcp::socket wake(ioc);
    beast::error_code ignored;
    wake.connect({net::ip::address_v4::loopback(), BoundPort}, ignored);
    ListenThread.join();
  }
  if (!IoThread.joinable()) return;
  net::post(Ioc, [this] {
    Stopping = true;
    // Cut takes a connection out of the list only through its handler.
    for (TConnection* connection : Connections) connection->Cut();
  });
  KeepRunning.reset();
  IoThread.join();
}

THttpServer::THttpServer(THttpServerSettings settings, THttpHandler handler)
    : FImpl(std::make_unique<TImpl>(std::move(settings), std::move(handler))) {}

THttpServer::~THttpServer() { FImpl->Stop(); }

std::string THttpServer::Start() {
  // Only the connection bound limits the server, not a low default.
  platform::RaiseDescriptorLimit();
  const auto address =
      FImpl->Settings.AllAddresses ? net::ip::address_v4::any() : net::ip::address_v4::loopback();
  const tcp::endpoint endpoint(address, FImpl->Settings.Port);
  tcp::acceptor& acceptor = FImpl->Acceptor;
  beast::error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (ec) return ec.message();
  if (std::string failure =
          platform::PrepareListenSocket(static_cast<std::uintptr_t>(acceptor.native_handle()));
      !failure.empty()) {
    acceptor.close(ec);
    return kBindFailed + failure;
  }
  acceptor.bind(endpoint, ec);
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
    FImpl->BoundPort = 0;
    return ec.message();
  }
  try {
    FImpl->IoThread = std::thread([impl = FImpl.get()] { impl->Ioc.run(); });
    FImpl->ListenThread = std::thread([impl = FImpl.get()] { impl->Listen(); });
  } catch (const std::system_error& e) {
    FImpl->Stop();
    beast::error_code ignored;
    acceptor.close(ignored);
    FImpl->BoundPort = 0;
    return e.what();
  }
  return {};
}

std::uint16_t THttpServer::Port() const { return FImpl->BoundPort; }

}  // namespace tarnex
