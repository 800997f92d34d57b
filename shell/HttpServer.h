// The driver's HTTP server: one request per connection, each connection
// served on a thread of its own (receiving, the synchronous handler, and
// sending), at most ConnectionLimit connections at once (the others wait in
// the listen backlog). There is no listener thread: connection threads,
// each with its event loop, wait for the listening socket themselves, and
// the one that accepts a connection serves it; they are kept for reuse
// and end after a while without work, all but the last one waiting.
//
// What reaches the handler: GET, POST and HEAD requests, with the request
// target's percent-decoded path (no query part) and the body, read by its
// Content-Length or chunked; an "application/x-www-form-urlencoded" body is
// kept from the handler, which then sees an empty body. What the server
// answers by itself, without calling the handler:
//  - any other method: 200 with no content type and no body;
//  - a header over HeaderLimit (trailers and chunk-size lines are bounded by
//    the same read buffer): 431; a body over BodyLimit: 413;
//  - a request that two parsers could read differently (a Transfer-Encoding
//    other than exactly "chunked", chunked on HTTP/1.0, conflicting
//    Content-Lengths, both framings at once) or that is not HTTP: 400;
//  - a handler that raises: 500 with the failure's message as the body.
// A request not received in full within ReceiveTimeout is cut off without an
// answer; so is one whose connection waited in the listen backlog behind a
// full server and whose client has gone by the time it is received (one
// check, see ClientWaiting), and one whose handler sets Drop; "Expect: 100-continue" is answered
// with "100 Continue" at once. Every response has an "HTTP/1.1" status line with the standard
// reason phrase, the content type when one is set, Content-Length and "Connection: close"; then the
// connection is closed. There is no time limit while the handler runs. A connection that cannot be
// set up (no descriptor, memory or thread) is closed or left in the backlog, and the server goes
// on.
//
// Thread safety: Start and the destructor are called by the owner's thread;
// the handler is called from several connection threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarnex {

struct THttpRequest {
  std::string Path;  // percent-decoded, without the query part
  std::string Body;  // empty when the request has none
  // True while the client still waits for the answer; false once it has
  // closed or reset its connection, or closed its sending side. Bytes it
  // sent after its request are read and dropped on the way (one request is
  // served per connection). Callable from the handler's thread while the
  // handler runs, and cheap (a non-blocking read of the socket). A request
  // made without a connection has a client that always waits.
  std::function<bool()> ClientWaiting = [] { return true; };
};

struct THttpResponse {
  int Status = 200;
  std::string ContentType;  // no Content-Type header when empty
  std::string Body;
  // Set: no answer at all, the connection is closed (for a request dropped
  // because its client has gone).
  bool Drop = false;
};

// Runs on a connection's thread; may raise (answered with 500).
using THttpHandler = std::function<void(const THttpRequest&, THttpResponse&)>;

struct THttpServerSettings {
  std::uint16_t Port = 0;  // 0: any free port (see THttpServer::Port)
  // Off: 127.0.0.1 only. On: every IPv4 address of the machine.
  bool AllAddresses = false;
  std::size_t HeaderLimit = 8192;
  // At most 2,147,483,647: the driver takes no larger request text.
  std::uint64_t BodyLimit = 16 * 1024 * 1024;
  // For receiving a whole request, from the connection's start.
  std::chrono::milliseconds ReceiveTimeout{30000};
  // For writing the response, and then for the client to close its side.
  std::chrono::milliseconds SendTimeout{30000};
  // Connections served at once, each with a thread and five descriptors
  // (the socket, its thread's event loop and listen waiter). A host makes one or a few at a
  // time; the bound only keeps a flood of connections from exhausting the
  // process.
  std::size_t ConnectionLimit = 256;
  // A connection thread without work for this long ends and gives back what
  // it holds; a host's next request comes well within it.
  std::chrono::milliseconds IdleWorkerLifetime{30000};
  // For tests: called on a connection's thread once its first read is under
  // way; raising there fails the connection's setup as a lack of memory,
  // descriptors or threads does.
  std::function<void()> ConnectionSetupProbe;
};

class THttpServer {
 public:
  THttpServer(THttpServerSettings settings, THttpHandler handler);
  // Stops listening, cuts off the connections that are still being read,
  // lets those being answered finish (their handler and the writing of their
  // response), and waits for every thread of the server.
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // Raises the process's descriptor limit as far as allowed, then binds and
  // starts listening, with a backlog of at least 128. Empty on
  // success; else the failure's message, "Could not bind socket. Address and
  // port are already in use." when the port is taken. Call once.
  [[nodiscard]] std::string Start();

  // The port listened on (the one the system chose for port 0); 0 before a
  // successful Start.
  std::uint16_t Port() const;

 private:
  class TConnection;
  struct TWorker;
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace tarnex
