#include "shell/HttpServer.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/bind_error.h"
#include "platform/listen_socket.h"
#include "platform/listen_wait.h"
#include "platform/process_limits.h"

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
// A client that keeps sending is still there; the check ends after this
// many full reads.
constexpr int kDrainReadsPerCheck = 16;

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

// One connection, served on a worker's thread and io_context: receiving
// (with the receive deadline), the handler (no deadline), sending (with the
// send deadline) and waiting for the client to close. The server's stop cuts
// the receiving and the waiting phases only, so that an answer already in
// the making is written in full.
class THttpServer::TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  // Queued: the connection waited in the listen backlog, so its client may
  // have given up before it was accepted.
  TConnection(TWorker& worker, tcp::socket socket, bool queued);

  // On the worker's thread, as are all below.
  void Start();
  // Cuts the connection when it is being received or waited for.
  void Cut();

 private:
  enum class TPhase { Receiving, Handling, Sending, Lingering, Finished };

  void OnHeader(const beast::error_code& ec);
  void OnBody(const beast::error_code& ec);
  void Dispatch();
  void Handle();
  void Refuse(int status);
  void Send();
  void Linger();
  void ReadAndDrop();
  void Finish();
  // Runs a step; one that fails for want of memory ends the connection.
  template <typename Step>
  void Guarded(Step step) noexcept;
  // While the handler runs: false once the client has closed or reset.
  bool ClientWaiting();

  TWorker& FWorker;
  const THttpServerSettings& FSettings;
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
  const bool FQueued;
  bool FUserNonBlocking = false;
  char FScratch[4096];
};

// A thread with an event loop and a listen waiter of its own, made once and
// reused: it waits for a connection, accepts it and serves it itself, so a
// request costs no hand-over between threads, no thread start and no new
// event loop, and one client's requests keep to a warm thread. An event
// loop that has seen a failure is made anew: a failed setup may leave it
// half-built (a timer queue linked in that is gone).
struct THttpServer::TWorker {
  explicit TWorker(TImpl& server);
  void Work();  // the thread's body
  // The next connection into `socket`, made on the worker's event loop.
  void Accept(std::optional<tcp::socket>& socket, beast::error_code& ec);
  // Takes the socket; it is gone before the event loop may be.
  void Serve(std::optional<tcp::socket>& socket, bool queued);
  // Ends the worker's thread under the server's Lock: gives back what it
  // holds and joins the worker that ended before it.
  void End(std::unique_lock<std::mutex>& lock);

  TImpl& Server;
  platform::TListenWaiter Waiter;
  // Dropped after a failure and when the worker ends, under the server's
  // Lock; made again for the next connection.
  std::optional<net::io_context> Ioc;
  std::thread Thread;
  // The worker's thread only.
  TConnection* Current = nullptr;
  bool Stopping = false;
  bool Failed = false;  // in the connection being served
};

struct THttpServer::TImpl {
  TImpl(THttpServerSettings settings, THttpHandler handler)
      : Settings(std::move(settings)), Handler(std::move(handler)) {}

  // A new worker, waiting; false when the system had no thread, memory or
  // descriptor for it. Under Lock.
  bool AddWorker();
  void Stop();

  const THttpServerSettings Settings;
  const THttpHandler Handler;
  std::uint16_t BoundPort = 0;

  // The listening socket lives on an io_context of its own that is never
  // run; it is non-blocking, the workers wait for it with their waiters.
  net::io_context ListenIoc;
  tcp::acceptor Acceptor{ListenIoc};
  std::optional<platform::TListenWaitGroup> Waiting;

  std::mutex Lock;
  std::condition_variable Changed;  // Accepting, Workers, Stopping
  // Guarded by Lock.
  std::list<std::unique_ptr<TWorker>> Workers;  // running
  // The one that ended last, its thread to be joined by the next one that
  // ends (or by the stop): an ended worker holds nothing else.
  std::unique_ptr<TWorker> Ended;
  std::size_t Idle = 0;       // workers not serving a connection
  std::size_t Accepting = 0;  // workers using the listening socket
  // Set while connections may have waited in the backlog behind a full
  // server (or a failure to accept): the next one found there at once is
  // a queued one, until an accept finds none.
  bool Held = false;
  bool Stopping = false;
};

THttpServer::TConnection::TConnection(TWorker& worker, tcp::socket socket, bool queued)
    : FWorker(worker),
      FSettings(worker.Server.Settings),
      FStream(std::move(socket)),
      FBuffer(FSettings.HeaderLimit),
      FQueued(queued) {
  FParser.header_limit(static_cast<std::uint32_t>(FSettings.HeaderLimit));
  FParser.body_limit(FSettings.BodyLimit);
}

template <typename Step>
void THttpServer::TConnection::Guarded(Step step) noexcept {
  try {
    step();
  } catch (...) {
    FWorker.Failed = true;
    Finish();
  }
}

void THttpServer::TConnection::Start() {
  FWorker.Current = this;
  Guarded([this] {
    if (FWorker.Stopping) return Finish();
    FStream.expires_after(FSettings.ReceiveTimeout);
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

// The handler runs right here, inside the io_context's run: a stop's cut
// posted meanwhile comes after it, when the answer is being sent.
void THttpServer::TConnection::Dispatch() {
  FStream.expires_never();
  if (FQueued && !ClientWaiting()) return Finish();
  FRequest = FParser.release();
  if (ReachesHandler(FRequest.method())) {
    FPhase = TPhase::Handling;
    Handle();
    if (FAnswer.Drop) return Finish();
  }
  Send();
}

void THttpServer::TConnection::Handle() {
  try {
    THttpRequest in;
    in.Path = TargetPath(FRequest.target());
    if (!IsFormUrlEncoded(FRequest[http::field::content_type]))
      in.Body = std::move(FRequest.body());
    in.ClientWaiting = [this] { return ClientWaiting(); };
    FWorker.Server.Handler(in, FAnswer);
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
  // A peek would stop at the first byte the client sent after its request
  // and miss the close behind it.
  for (int read = 0; read < kDrainReadsPerCheck; ++read) {
    socket.read_some(net::buffer(FScratch), ec);
    if (ec == net::error::would_block) return true;
    if (ec) return false;
  }
  return true;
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
  FStream.expires_after(FSettings.SendTimeout);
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
  if (ec || FWorker.Stopping) return Finish();
  FPhase = TPhase::Lingering;
  FStream.expires_after(FSettings.SendTimeout);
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
  FWorker.Current = nullptr;
}

THttpServer::TWorker::TWorker(TImpl& server) : Server(server), Waiter(*server.Waiting) {}

// Waits for a connection, serves it, waits again; ends after a while
// without one (unless it is the last that waits), or when the server stops.
void THttpServer::TWorker::Work() {
  using TClock = std::chrono::steady_clock;
  // Waking for a connection that another worker takes is no work.
  TClock::time_point idleUntil = TClock::now() + Server.Settings.IdleWorkerLifetime;
  std::unique_lock<std::mutex> lock(Server.Lock);
  for (;;) {
    if (Server.Stopping) break;
    if (!Server.Held) {
      lock.unlock();
      const auto wake = Waiter.Wait(
          std::max(std::chrono::ceil<std::chrono::milliseconds>(idleUntil - TClock::now()),
                   std::chrono::milliseconds(0)));
      lock.lock();
      if (Server.Stopping || wake == platform::TListenWaiter::TWake::Stopped) break;
      if (wake == platform::TListenWaiter::TWake::Timeout) {
        if (Server.Idle > 1) break;
        idleUntil = TClock::now() + Server.Settings.IdleWorkerLifetime;
        continue;
      }
    }
    const bool queued = Server.Held;
    ++Server.Accepting;
    lock.unlock();
    std::optional<tcp::socket> socket;
    beast::error_code ec;
    Accept(socket, ec);
    lock.lock();
    if (--Server.Accepting == 0 && Server.Stopping) Server.Changed.notify_all();
    if (ec == net::error::connection_aborted) continue;  // reset in the backlog
    if (ec == net::error::would_block || ec == net::error::try_again) {
      // Taken by another worker, or the backlog is empty.
      Server.Held = false;
      continue;
    }
    if (ec) {
      // Out of descriptors, most often: not retried at once, which would
      // spin for as long as the shortage lasts.
      socket.reset();
      Server.Held = true;
      Server.Changed.wait_for(lock, kAcceptRetryDelay, [this] { return Server.Stopping; });
      continue;
    }
    // The last one that waited serves now: another must wait, if the bound
    // allows.
    if (--Server.Idle == 0 &&
        (Server.Workers.size() >= Server.Settings.ConnectionLimit || !Server.AddWorker())) {
      Server.Held = true;
    }
    lock.unlock();
    Serve(socket, queued);
    idleUntil = TClock::now() + Server.Settings.IdleWorkerLifetime;
    lock.lock();
    ++Server.Idle;
  }
  End(lock);
}

void THttpServer::TWorker::Accept(std::optional<tcp::socket>& socket, beast::error_code& ec) {
  try {
    // Making the event loop may fail.
    if (!Ioc) Ioc.emplace(1);
    socket.emplace(*Ioc);
    Server.Acceptor.accept(*socket, ec);
  } catch (const std::exception&) {
    ec = net::error::no_descriptors;
  }
}

void THttpServer::TWorker::End(std::unique_lock<std::mutex>& lock) {
  --Server.Idle;
  Ioc.reset();
  std::unique_ptr<TWorker> previous = std::move(Server.Ended);
  for (auto it = Server.Workers.begin(); it != Server.Workers.end(); ++it) {
    if (it->get() != this) continue;
    Server.Ended = std::move(*it);
    Server.Workers.erase(it);
    break;
  }
  Server.Changed.notify_all();
  lock.unlock();
  // It has ended already, or is joining the one before it.
  if (previous) previous->Thread.join();
}

void THttpServer::TWorker::Serve(std::optional<tcp::socket>& socket, bool queued) {
  Failed = false;
  try {
    auto connection = std::make_shared<TConnection>(*this, std::move(*socket), queued);
    socket.reset();
    connection->Start();
    connection.reset();
    if (Server.Settings.ConnectionSetupProbe) Server.Settings.ConnectionSetupProbe();
    Ioc->restart();
    Ioc->run();
  } catch (...) {
    // Out of memory, descriptors or threads: the connection is closed
    // unanswered with its event loop.
    Failed = true;
  }
  socket.reset();
  if (!Failed) return;
  Current = nullptr;
  std::lock_guard<std::mutex> lock(Server.Lock);
  Ioc.reset();
}

bool THttpServer::TImpl::AddWorker() {
  try {
    Workers.push_back(std::make_unique<TWorker>(*this));
    TWorker* worker = Workers.back().get();
    // Started under the lock, which the thread takes first.
    worker->Thread = std::thread([worker] { worker->Work(); });
    ++Idle;
    return true;
  } catch (const std::exception&) {
    if (!Workers.empty() && !Workers.back()->Thread.joinable()) Workers.pop_back();
    return false;
  }
}

// The listening socket goes first, once no worker uses it; then the
// connections still being read are cut, and every worker is waited for.
void THttpServer::TImpl::Stop() {
  if (!Waiting) return;
  std::unique_lock<std::mutex> lock(Lock);
  Stopping = true;
  Waiting->Stop();
  Changed.notify_all();
  Changed.wait(lock, [this] { return Accepting == 0; });
  beast::error_code ignored;
  Acceptor.close(ignored);
  for (const auto& worker : Workers) {
    // Without an event loop it serves nothing.
    if (!worker->Ioc) continue;
    net::post(*worker->Ioc, [w = worker.get()] {
      w->Stopping = true;
      if (w->Current) w->Current->Cut();
    });
  }
  Changed.wait(lock, [this] { return Workers.empty(); });
  std::unique_ptr<TWorker> last = std::move(Ended);
  lock.unlock();
  if (last) last->Thread.join();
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
    return ec.category() == beast::system_category() &&
                   platform::BindRefusedForPortInUse(ec.value())
               ? kPortInUse
               : kBindFailed + ec.message();
  }
  const int systemBacklog = net::socket_base::max_listen_connections;
  acceptor.listen(std::max(kMinBacklog, systemBacklog), ec);
  if (!ec) FImpl->BoundPort = acceptor.local_endpoint(ec).port();
  // Non-blocking as Asio sees it too: an accept that finds nothing returns.
  if (!ec) acceptor.non_blocking(true, ec);
  std::string failure = ec.message();
  if (!ec) {
    try {
      FImpl->Waiting.emplace(static_cast<std::uintptr_t>(acceptor.native_handle()));
      std::lock_guard<std::mutex> lock(FImpl->Lock);
      if (FImpl->AddWorker()) return {};
      failure =
          std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what();
    } catch (const std::system_error& e) {
      failure = e.what();
    }
  }
  FImpl->Waiting.reset();
  beast::error_code ignored;
  acceptor.close(ignored);
  FImpl->BoundPort = 0;
  return failure;
}

std::uint16_t THttpServer::Port() const { return FImpl->BoundPort; }

}  // namespace tarnex
