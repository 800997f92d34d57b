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
#include <vector>

#include "platform/bind_error.h"
#include "platform/listen_socket.h"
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

// A thread with an io_context of its own, both made once and reused: it
// serves one connection at a time and parks in between, so a request costs
// no thread start and no new event loop. An event loop that has seen a
// failure is made anew: a failed setup may leave it half-built (a timer
// queue linked in that is gone).
struct THttpServer::TWorker {
  explicit TWorker(TImpl& server) : Server(server) {}
  void Work();  // the thread's body
  void Serve(tcp::socket socket, bool queued);

  TImpl& Server;
  // Made by the listener for the worker's next connection when there is
  // none; dropped by the worker after a failure and when it ends, under
  // the server's Lock.
  std::optional<net::io_context> Ioc;
  std::thread Thread;
  std::condition_variable Wake;
  // Guarded by the server's Lock.
  bool Taken = false;               // by the listener, for the next connection
  std::optional<tcp::socket> Next;  // handed over by the listener
  bool NextQueued = false;
  // The worker's thread only.
  TConnection* Current = nullptr;
  bool Stopping = false;
  bool Failed = false;  // in the connection being served
};

struct THttpServer::TImpl {
  TImpl(THttpServerSettings settings, THttpHandler handler)
      : Settings(std::move(settings)), Handler(std::move(handler)) {}

  void Listen();
  // Sets `held` when the connections in the backlog had to wait for it.
  TWorker* TakeWorker(bool& held);
  // The next connection into `socket`; `queued` when it had waited in the
  // backlog, which `draining` (set after the listener was held) tells.
  void Accept(tcp::socket& socket, bool& draining, bool& queued, beast::error_code& ec);
  void GiveBack(TWorker* worker);
  void Stop();

  const THttpServerSettings Settings;
  const THttpHandler Handler;
  std::uint16_t BoundPort = 0;

  // The listener's socket lives on an io_context of its own that is never
  // run: accepting blocks on the listener thread, so neither a wait nor a
  // failed attempt comes before each connection.
  net::io_context ListenIoc;
  tcp::acceptor Acceptor{ListenIoc};
  std::thread ListenThread;

  std::mutex Lock;
  std::condition_variable SlotFree;
  std::condition_variable AllEnded;
  // Guarded by Lock.
  std::list<std::unique_ptr<TWorker>> Workers;  // running
  // The one that ended last, its thread to be joined by the next one that
  // ends (or by the stop): an ended worker holds nothing else.
  std::unique_ptr<TWorker> Ended;
  std::vector<TWorker*> Idle;
  std::size_t Busy = 0;
  bool ListenerStopping = false;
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

// Parks until the listener hands over a connection, serves it, parks again;
// ends after a while without one, or when the server stops.
void THttpServer::TWorker::Work() {
  std::unique_lock<std::mutex> lock(Server.Lock);
  for (;;) {
    const auto ready = [this] { return Next.has_value() || (Server.ListenerStopping && !Taken); };
    if (!Wake.wait_for(lock, Server.Settings.IdleWorkerLifetime, ready) && !Taken) {
      std::erase(Server.Idle, this);
      break;
    }
    if (!Next) {
      if (Taken) continue;
      break;
    }
    tcp::socket socket = std::move(*Next);
    Next.reset();
    lock.unlock();
    Serve(std::move(socket), NextQueued);
    lock.lock();
    Taken = false;
    --Server.Busy;
    Server.Idle.push_back(this);
    Server.SlotFree.notify_all();
  }
  std::erase(Server.Idle, this);
  Ioc.reset();
  std::unique_ptr<TWorker> previous = std::move(Server.Ended);
  for (auto it = Server.Workers.begin(); it != Server.Workers.end(); ++it) {
    if (it->get() != this) continue;
    Server.Ended = std::move(*it);
    Server.Workers.erase(it);
    break;
  }
  if (Server.Workers.empty()) Server.AllEnded.notify_all();
  lock.unlock();
  // It has ended already, or is joining the one before it.
  if (previous) previous->Thread.join();
}

void THttpServer::TWorker::Serve(tcp::socket socket, bool queued) {
  Failed = false;
  try {
    auto connection = std::make_shared<TConnection>(*this, std::move(socket), queued);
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
  if (!Failed) return;
  Current = nullptr;
  std::lock_guard<std::mutex> lock(Server.Lock);
  Ioc.reset();
}

// Takes a worker for the next connection, parked or new, once fewer than the
// bound are busy; null when the server stops.
THttpServer::TWorker* THttpServer::TImpl::TakeWorker(bool& held) {
  std::unique_lock<std::mutex> lock(Lock);
  for (;;) {
    if (Busy >= Settings.ConnectionLimit) held = true;
    SlotFree.wait(lock, [this] { return ListenerStopping || Busy < Settings.ConnectionLimit; });
    if (ListenerStopping) return nullptr;
    if (!Idle.empty()) {
      TWorker* worker = Idle.back();
      Idle.pop_back();
      worker->Taken = true;
      ++Busy;
      return worker;
    }
    try {
      Workers.push_back(std::make_unique<TWorker>(*this));
      TWorker* worker = Workers.back().get();
      worker->Taken = true;
      // Started under the lock, which the thread takes first.
      worker->Thread = std::thread([worker] { worker->Work(); });
      ++Busy;
      return worker;
    } catch (const std::exception&) {
      // Out of threads or memory: the connection waits in the backlog.
      if (!Workers.empty() && !Workers.back()->Thread.joinable()) Workers.pop_back();
      held = true;
      SlotFree.wait_for(lock, kAcceptRetryDelay, [this] { return ListenerStopping; });
    }
  }
}

void THttpServer::TImpl::GiveBack(TWorker* worker) {
  {
    std::lock_guard<std::mutex> lock(Lock);
    worker->Taken = false;
    --Busy;
    Idle.push_back(worker);
  }
  worker->Wake.notify_one();
}

// Takes a worker, then a connection, and hands it over. Runs on the
// listener thread until the server stops.
void THttpServer::TImpl::Listen() {
  bool draining = false;
  while (TWorker* worker = TakeWorker(draining)) {
    beast::error_code ec;
    std::optional<tcp::socket> socket;
    bool queued = false;
    try {
      // Making the event loop may fail.
      if (!worker->Ioc) worker->Ioc.emplace(1);
      socket.emplace(*worker->Ioc);
      Accept(*socket, draining, queued, ec);
    } catch (const std::exception&) {
      ec = net::error::no_descriptors;
    }
    std::unique_lock<std::mutex> lock(Lock);
    if (!ec && !ListenerStopping) {
      worker->Next = std::move(*socket);
      worker->NextQueued = queued;
      lock.unlock();
      worker->Wake.notify_one();
      continue;
    }
    // Before the worker, which may end and drop its event loop at once.
    socket.reset();
    const bool stopping = ListenerStopping;
    draining = true;
    if (!stopping) SlotFree.wait_for(lock, kAcceptRetryDelay, [this] { return ListenerStopping; });
    lock.unlock();
    GiveBack(worker);
    if (stopping) break;
  }
  beast::error_code ignored;
  Acceptor.close(ignored);
}

// Once the listener was held, the connections it finds waiting are queued
// ones, up to the first accept that would block; that one's client has just
// come. Only then is the accept made non-blocking, so the usual accept costs
// nothing extra.
void THttpServer::TImpl::Accept(tcp::socket& socket, bool& draining, bool& queued,
                                beast::error_code& ec) {
  queued = false;
  if (draining) {
    Acceptor.non_blocking(true, ec);
    if (!ec) Acceptor.accept(socket, ec);
    if (!ec) {
      queued = true;
      return;
    }
    if (ec != net::error::would_block) return;
    draining = false;
    Acceptor.non_blocking(false, ec);
    if (ec) return;
  }
  Acceptor.accept(socket, ec);
}

void THttpServer::TImpl::Stop() {
  if (!ListenThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(Lock);
    ListenerStopping = true;
    for (TWorker* worker : Idle) worker->Wake.notify_one();
  }
  SlotFree.notify_all();
  // A blocking accept wakes only for a connection: this one.
  {
    net::io_context ioc;
    tcp::socket wake(ioc);
    beast::error_code ignored;
    wake.connect({net::ip::address_v4::loopback(), BoundPort}, ignored);
    ListenThread.join();
  }
  std::unique_lock<std::mutex> lock(Lock);
  for (const auto& worker : Workers) {
    // Without an event loop it serves nothing.
    if (worker->Ioc) {
      net::post(*worker->Ioc, [w = worker.get()] {
        w->Stopping = true;
        if (w->Current) w->Current->Cut();
      });
    }
    worker->Wake.notify_one();
  }
  AllEnded.wait(lock, [this] { return Workers.empty(); });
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
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    FImpl->BoundPort = 0;
    return ec.message();
  }
  try {
    FImpl->ListenThread = std::thread([impl = FImpl.get()] { impl->Listen(); });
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
