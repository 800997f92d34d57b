/*
 * Drives the HTTP server over real loopback sockets, sending raw request bytes and comparing whole
 * answers byte for byte. Most of the plain tests use EchoServer, whose handler answers with the
 * path in brackets followed by the body and counts its calls, so a test can also prove that a
 * request never reached it. The concurrency tests mostly bring their own handler and use promises
 * or a latch to hold it at a known point while the client leaves, another connection arrives or
 * the server stops. State that such a handler captures is declared before the server, so that it
 * outlives the server's threads.
 */
#include "shell/HttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "echo_server.h"
#include "http_test_client.h"
#include "platform/open_handles_test_helper.h"

namespace tarnex {
namespace {

using test::ConnectionRefused;
using test::EchoServer;
using test::Exchange;
using test::Ok;
using test::RawConnection;
using tcp = boost::asio::ip::tcp;

// The full text of an answer without a body. It has no Content-Type line, so it fits refusals as
// well as a handler that returns without setting anything.
std::string Bare(const std::string& statusLine) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// One raw request and the complete answer expected up to the close of the connection.
struct ExchangeCase {
  const char* what;
  std::string request;
  std::string answer;
};

TEST(HttpServer, GetPostAndHeadReachTheHandlerWithDecodedPathAndBody) {
  const std::string zeroBody("a\0b", 3);
  // The echoed text shows what the server made of the request. In "/Terminal%58MLCall?x=1&y=%41"
  // the query is cut off and %58 becomes X, giving /TerminalXMLCall, while %zz and %4 are no valid
  // escapes and stay as they are. The chunks of 3 and 2 bytes join to "abcde", and the extension
  // and the trailer leave no trace.
  const ExchangeCase cases[] = {
      {"POST with Content-Length",
       "POST /TerminalXMLCall HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc",
       Ok("[/TerminalXMLCall]abc")},
      {"GET without body", "GET /TerminalXMLCall HTTP/1.1\r\nHost: h\r\n\r\n",
       Ok("[/TerminalXMLCall]")},
      {"HEAD: its answer carries the body",
       "HEAD /TerminalXMLAbort HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi",
       Ok("[/TerminalXMLAbort]hi")},
      {"chunked, with an extension and a trailer",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=1\r\nde\r\n0\r\n"
       "T: 1\r\n\r\n",
       Ok("[/p]abcde")},
      {"query part dropped, percent-decoded", "GET /Terminal%58MLCall?x=1&y=%41 HTTP/1.1\r\n\r\n",
       Ok("[/TerminalXMLCall]")},
      {"a lone percent stays", "GET /a%zz%4 HTTP/1.1\r\n\r\n", Ok("[/a%zz%4]")},
      {"absolute form", "GET http://127.0.0.1:1/TerminalXMLAbort?q HTTP/1.1\r\n\r\n",
       Ok("[/TerminalXMLAbort]")},
      {"path in other case is passed as it is", "POST /terminalxmlcall HTTP/1.1\r\n\r\n",
       Ok("[/terminalxmlcall]")},
      {"urlencoded body kept from the handler",
       "POST /p HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded; charset=UTF-8\r\n"
       "Content-Length: 3\r\n\r\na=1",
       Ok("[/p]")},
      {"urlencoded in other case",
       "POST /p HTTP/1.1\r\nContent-Type: Application/X-WWW-Form-UrlEncoded\r\n"
       "Content-Length: 3\r\n\r\na=1",
       Ok("[/p]")},
      {"other content types keep their body",
       "POST /p HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: 3\r\n\r\n<a>", Ok("[/p]<a>")},
      {"a zero byte in the body reaches the handler",
       "POST /p HTTP/1.1\r\nContent-Length: 3\r\n\r\n" + zeroBody, Ok("[/p]" + zeroBody)},
      {"HTTP/1.0 is answered with HTTP/1.1", "GET /p HTTP/1.0\r\n\r\n", Ok("[/p]")},
  };
  EchoServer server;
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exchange(server.Port(), c.request), c.answer);
  }
  // One call for each case: none was answered without the handler, and none reached it twice.
  EXPECT_EQ(server.Calls(), static_cast<int>(std::size(cases)));
}

TEST(HttpServer, OtherMethodsGetABareOkWithoutTheHandler) {
  EchoServer server;
  // FOO is no registered method, yet it is treated like the known ones that the server does not
  // pass on.
  for (const char* method : {"PUT", "DELETE", "OPTIONS", "PATCH", "FOO"}) {
    SCOPED_TRACE(method);
    EXPECT_EQ(
        Exchange(server.Port(),
                 std::string(method) + " /TerminalXMLCall HTTP/1.1\r\nContent-Length: 1\r\n\r\nx"),
        Bare("200 OK"));
  }
  EXPECT_EQ(server.Calls(), 0);
}

TEST(HttpServer, AFailingHandlerIsAnsweredWith500AndItsMessage) {
  EchoServer server;
  // The failure's message becomes the body as it is, with < and > not escaped; "boom <1>" has 8
  // bytes, hence the Content-Length.
  EXPECT_EQ(Exchange(server.Port(), "GET /fail HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Type: xml\r\nContent-Length: 8\r\n"
            "Connection: close\r\n\r\nboom <1>");
}

TEST(HttpServer, AmbiguousFramingsAreRefusedWith400) {
  struct RefusedCase {
    const char* what;
    std::string request;
  };
  // What the other tests accept is a single chunked coding or a single numeric length. Here even
  // two equal lengths, which could be merged into one, are refused, and "xchunked" shows that the
  // coding is matched as a whole and not by its ending.
  const RefusedCase cases[] = {
      {"coding list", "POST /p HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"},
      {"chunked twice in one field",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n0\r\n\r\n"},
      {"two fields",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"
       "\r\n0\r\n\r\n"},
      {"identity", "POST /p HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n"},
      {"not quite chunked", "POST /p HTTP/1.1\r\nTransfer-Encoding: xchunked\r\n\r\n"},
      {"chunked on HTTP/1.0", "POST /p HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"two different lengths",
       "POST /p HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n"
       "ab"},
      {"a list of lengths", "POST /p HTTP/1.1\r\nContent-Length: 1, 2\r\n\r\nab"},
      {"two equal lengths", "POST /p HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab"},
      {"length and chunked",
       "POST /p HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"},
      {"chunked and length",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n0\r\n\r\n"},
      {"a length that is no number", "POST /p HTTP/1.1\r\nContent-Length: 3x\r\n\r\nabc"},
      {"no HTTP", "HELLO\r\n\r\n"},
      {"a bad chunk", "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n\r\n"},
  };
  EchoServer server;
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exchange(server.Port(), c.request), Bare("400 Bad Request"));
  }
  // Even the bad chunk, which shows only after a well-formed header, is caught before the handler
  // runs: the body is read first.
  EXPECT_EQ(server.Calls(), 0);
}

TEST(HttpServer, HeaderAndBodyLimits) {
  THttpServerSettings settings;
  settings.BodyLimit = 100;
  EchoServer server(settings);
  const std::string tooLarge = Bare("431 Request Header Fields Too Large");
  const std::string overBody = Bare("413 Payload Too Large");
  const std::string body100(100, 'b');
  const std::string body101(101, 'b');
  // The header limit is not set here and lies somewhere between the two sizes tried. The body
  // limit is inclusive: 100 bytes pass and 101 do not. In the chunked case 64 is hexadecimal for
  // 100, so neither chunk is too large by itself and only their sum of 101 is. An oversized chunk
  // extension or trailer counts as header data and gets 431, although the body is a single byte.
  const ExchangeCase cases[] = {
      {"a header within the limit", "GET /p HTTP/1.1\r\nX: " + std::string(8000, 'a') + "\r\n\r\n",
       Ok("[/p]")},
      {"a header over the limit", "GET /p HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n",
       tooLarge},
      {"a body at the limit", "POST /p HTTP/1.1\r\nContent-Length: 100\r\n\r\n" + body100,
       Ok("[/p]" + body100)},
      {"a body over the limit", "POST /p HTTP/1.1\r\nContent-Length: 101\r\n\r\n" + body101,
       overBody},
      {"a chunked body over the limit",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n64\r\n" + body100 +
           "\r\n1\r\nb\r\n0\r\n\r\n",
       overBody},
      {"a chunk extension over the buffer",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;x=" + std::string(9000, 'e') +
           "\r\nb\r\n0\r\n\r\n",
       tooLarge},
      {"trailers over the buffer",
       "POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nb\r\n0\r\nT: " +
           std::string(9000, 't') + "\r\n\r\n",
       tooLarge},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Exchange(server.Port(), c.request), c.answer);
  }
  // Just the header of 8000 and the body of 100 got through.
  EXPECT_EQ(server.Calls(), 2);
}

TEST(HttpServer, ExpectContinueIsAnsweredBeforeTheBodyIsSent) {
  EchoServer server;
  RawConnection connection(server.Port());
  // The body is held back until the server asks for it. A server that read the body before
  // answering would leave both sides waiting for each other.
  connection.Send("POST /p HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n");
  EXPECT_EQ(connection.ReadHeader(), "HTTP/1.1 100 Continue\r\n\r\n");
  connection.Send("abc");
  // The final answer follows on the same connection, after the interim one already read.
  EXPECT_EQ(connection.ReadToEnd(), Ok("[/p]abc"));
}

TEST(HttpServer, ASlowClientIsCutOffByTheReceiveDeadline) {
  THttpServerSettings settings;
  settings.ReceiveTimeout = std::chrono::milliseconds(300);
  EchoServer server(settings);
  RawConnection connection(server.Port());
  // One byte at a time, each well within the deadline: only a deadline for
  // the whole request ends this. The header never ends, so the loop ends
  // only by the cut (or the bound, which fails the test).
  const std::string header = "POST /p HTTP/1.1\r\nX-Slow: " + std::string(4000, 's');
  std::size_t sent = 0;
  // Send may still succeed for a moment after the server has closed, so the test asks only that
  // not everything was sent.
  while (sent < header.size() && connection.Send(header.substr(sent, 1))) {
    ++sent;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The slow client gets no answer at all, not even an error status.
  EXPECT_EQ(connection.ReadToEnd(), "");
  EXPECT_LT(sent, header.size());
  EXPECT_EQ(server.Calls(), 0);
}

TEST(HttpServer, ListensOnLoopbackOnlyUnlessAllAddressesAreAsked) {
  {
    EchoServer server;
    EXPECT_NE(server.Port(), 0);
    EXPECT_TRUE(ConnectionRefused(server.Port(), "127.0.0.2"));
  }
  THttpServerSettings all;
  all.AllAddresses = true;
  EchoServer server(all);
  RawConnection connection(server.Port(), "127.0.0.2");
  connection.Send("GET /p HTTP/1.1\r\n\r\n");
  EXPECT_EQ(connection.ReadToEnd(), Ok("[/p]"));
}

TEST(HttpServer, APortInUseIsReportedByStart) {
  EchoServer first;
  THttpServerSettings settings;
  settings.Port = first.Port();
  THttpServer second(settings, [](const THttpRequest&, THttpResponse&) {});
  // Start reports the failure as text, where an empty text means success, and the port stays 0.
  EXPECT_EQ(second.Start(), "Could not bind socket. Address and port are already in use.");
  EXPECT_EQ(second.Port(), 0);
}

TEST(HttpServer, StoppingCutsOffAConnectionStillBeingRead) {
  THttpServerSettings settings;
  // Far longer than the test may take, so the end of the connection can come only from the stop.
  settings.ReceiveTimeout = std::chrono::hours(1);
  auto server = std::make_unique<EchoServer>(settings);
  RawConnection idle(server->Port());
  // The blank line that ends the header is missing, so the server goes on reading.
  idle.Send("POST /p HTTP/1.1\r\n");
  // Connections are taken in order: once this one is answered, the idle one
  // has its thread.
  EXPECT_EQ(Exchange(server->Port(), "GET /q HTTP/1.1\r\n\r\n"), Ok("[/q]"));
  // Destroys the server. This has to interrupt the pending read; waiting for it would take up to
  // the hour set above.
  server.reset();
  EXPECT_EQ(idle.ReadToEnd(), "");
}

// Bytes after the request (here a second request, which is never served)
// do not make a client that has left look as if it still waited.
TEST(HttpServerConcurrency, ClientWaitingTurnsFalseOnceTheClientHasGone) {
  enum class Gone { Closed, Reset, BytesThenClosed, HalfClosed };
  const std::pair<const char*, Gone> cases[] = {
      {"closed", Gone::Closed},
      {"reset", Gone::Reset},
      {"more bytes, then closed", Gone::BytesThenClosed},
      {"half-closed", Gone::HalfClosed},
  };
  for (const auto& [what, how] : cases) {
    SCOPED_TRACE(what);
    // A promise can be set only once, so each case gets its own set and its own server.
    std::promise<bool> whileOpen;
    std::promise<bool> afterGone;
    std::promise<void> gone;
    std::shared_future<void> goneFuture = gone.get_future().share();
    THttpServer server({}, [&](const THttpRequest& req, THttpResponse&) {
      whileOpen.set_value(req.ClientWaiting());
      // Holds the handler until the client has left, so that the polling below does not start too
      // early.
      goneFuture.wait();
      // Bounded: the peer's close may take a moment to arrive.
      bool waiting = true;
      // At most 1000 rounds of 5 ms, about 5 seconds.
      for (int i = 0; i < 1000 && waiting; ++i) {
        waiting = req.ClientWaiting();
        if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      afterGone.set_value(!waiting);
    });
    ASSERT_EQ(server.Start(), "");
    boost::asio::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect({boost::asio::ip::address_v4::loopback(), server.Port()});
    // The start of a second request goes out in the same write, so unread bytes can already lie in
    // front of the close when the handler asks.
    boost::asio::write(socket, boost::asio::buffer(std::string("GET /p HTTP/1.1\r\n\r\nGET /q")));
    EXPECT_TRUE(whileOpen.get_future().get());
    // Lingering for zero seconds makes close send a reset instead of an orderly end.
    if (how == Gone::Reset) socket.set_option(boost::asio::socket_base::linger(true, 0));
    if (how == Gone::BytesThenClosed)
      boost::asio::write(socket, boost::asio::buffer(std::string(" HTTP/1.1\r\n\r\n\r\n")));
    if (how == Gone::HalfClosed) {
      // The client could still read an answer, but the server sees the same end of stream as after
      // a full close and must count the client as gone.
      socket.shutdown(tcp::socket::shutdown_send);
    } else {
      socket.close();
    }
    gone.set_value();
    EXPECT_TRUE(afterGone.get_future().get());
  }
}

TEST(HttpServerConcurrency, AHandlerThatDropsItsRequestLeavesItUnanswered) {
  THttpServer server({}, [](const THttpRequest&, THttpResponse& res) {
    res.Body = "never sent";
    // Wins over the body: the connection closes without even a status line.
    res.Drop = true;
  });
  ASSERT_EQ(server.Start(), "");
  EXPECT_EQ(Exchange(server.Port(), "GET /p HTTP/1.1\r\n\r\n"), "");
}

// A connection that waited in the backlog behind a full server, and whose
// client closed meanwhile, never reaches the handler; one whose client
// still waits does.
TEST(HttpServerConcurrency, AQueuedRequestWhoseClientHasGoneNeverReachesTheHandler) {
  THttpServerSettings settings;
  // A single slot: while /holder occupies it, later connections have to queue.
  settings.ConnectionLimit = 1;
  std::promise<void> entered;
  std::promise<void> proceed;
  std::shared_future<void> proceedFuture = proceed.get_future().share();
  std::mutex lock;
  std::vector<std::string> handled;
  THttpServer server(settings, [&](const THttpRequest& req, THttpResponse& res) {
    if (req.Path == "/holder") {
      entered.set_value();
      proceedFuture.wait();
    }
    std::lock_guard<std::mutex> guard(lock);
    handled.push_back(req.Path);
    res.Body = req.Path;
  });
  ASSERT_EQ(server.Start(), "");
  auto holder = std::async(std::launch::async,
                           [&] { return Exchange(server.Port(), "GET /holder HTTP/1.1\r\n\r\n"); });
  // Makes sure that /holder has the slot before the others connect; otherwise /gone might be
  // served first.
  entered.get_future().wait();
  // The temporary is destroyed at the end of this statement, which closes the connection right
  // after its complete request was sent.
  RawConnection(server.Port()).Send("GET /gone HTTP/1.1\r\n\r\n");
  RawConnection waiting(server.Port());
  waiting.Send("GET /waiting HTTP/1.1\r\n\r\n");
  proceed.set_value();
  // The handler sets no ContentType, so the answer has no such line.
  EXPECT_EQ(holder.get(),
            "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n/holder");
  EXPECT_EQ(waiting.ReadToEnd(),
            "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nConnection: close\r\n\r\n/waiting");
  std::lock_guard<std::mutex> guard(lock);
  // /gone was queued ahead of /waiting, so once /waiting has been answered, its turn has passed.
  EXPECT_EQ(handled, (std::vector<std::string>{"/holder", "/waiting"}));
}

TEST(HttpServerConcurrency, StoppingLetsAnAnswerInTheMakingBeWrittenInFull) {
  std::promise<void> entered;
  std::promise<void> proceed;
  std::shared_future<void> proceedFuture = proceed.get_future().share();
  const std::string body(8 * 1024 * 1024, 'x');  // more than the socket buffers hold
  auto server = std::make_unique<THttpServer>(THttpServerSettings{},
                                              [&](const THttpRequest&, THttpResponse& res) {
                                                entered.set_value();
                                                proceedFuture.wait();
                                                res.ContentType = "xml";
                                                res.Body = body;
                                              });
  ASSERT_EQ(server->Start(), "");
  // Copied now, because the stopper thread may reset the server pointer at any moment once it
  // runs.
  const std::uint16_t port = server->Port();
  RawConnection connection(port);
  connection.Send("GET /p HTTP/1.1\r\n\r\n");
  entered.get_future().wait();

  // Needs a thread of its own: the stop waits for the handler, which waits for proceed, so
  // stopping from this thread would never return.
  std::thread stopper([&server] { server.reset(); });
  // The listener closes first; from then on the server is stopping.
  while (!ConnectionRefused(port)) std::this_thread::yield();
  // Let go only after stopping has begun, so that the whole body is written during the stop.
  proceed.set_value();
  const std::string received = connection.ReadToEnd();
  EXPECT_EQ(received.size(), Ok(body).size());
  // Not EXPECT_EQ, which would print both texts of 8 MiB on failure.
  EXPECT_TRUE(received == Ok(body));
  stopper.join();
}

TEST(HttpServerConcurrency, ConnectionsOneAfterAnotherReuseTheParkedThread) {
  THttpServerSettings settings;
  settings.ConnectionLimit = 1;  // so the next connection must wait for that thread
  std::mutex lock;
  std::vector<std::thread::id> threads;
  THttpServer server(settings, [&](const THttpRequest&, THttpResponse&) {
    std::lock_guard<std::mutex> guard(lock);
    threads.push_back(std::this_thread::get_id());
  });
  ASSERT_EQ(server.Start(), "");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Exchange(server.Port(), "GET /p HTTP/1.1\r\n\r\n"), Bare("200 OK"));
  }
  std::lock_guard<std::mutex> guard(lock);
  ASSERT_EQ(threads.size(), 3u);
  // The handler runs on a thread of the server, not on the one that started it.
  EXPECT_NE(threads[0], std::this_thread::get_id());
  EXPECT_EQ(threads[1], threads[0]);
  EXPECT_EQ(threads[2], threads[0]);
}

// A failed setup takes the connection with it, and the event loop it was
// set up on: nothing of it is run again with the next one (the same
// thread, the only one).
TEST(HttpServerConcurrency, AConnectionWhoseSetupFailsIsClosedAndTheNextOnesAreServed) {
  THttpServerSettings settings;
  settings.ConnectionLimit = 1;
  std::atomic<int> setups{0};
  // Runs at each connection's setup; throwing on the first call makes just that one fail.
  settings.ConnectionSetupProbe = [&] {
    if (++setups == 1) throw std::runtime_error("no timer thread");
  };
  EchoServer server(settings);
  // The client sees its connection close without an answer.
  EXPECT_EQ(Exchange(server.Port(), "GET /failed HTTP/1.1\r\n\r\n"), "");
  for (const char* path : {"/next", "/then"}) {
    EXPECT_EQ(Exchange(server.Port(), std::string("GET ") + path + " HTTP/1.1\r\n\r\n"),
              Ok(std::string("[") + path + "]"));
  }
  EXPECT_EQ(server.Calls(), 2);
  // Three setups against two handler calls: the failed one was not repeated, and it never got as
  // far as the handler.
  EXPECT_EQ(setups.load(), 3);
}

// Threads that end for want of work give back their descriptors then, not
// when the next connection comes.
TEST(HttpServerConcurrency, IdleThreadsThatEndGiveBackWhatTheyHeld) {
  THttpServerSettings settings;
  settings.IdleWorkerLifetime = std::chrono::milliseconds(100);
  constexpr int kConnections = 16;
  // Holds each handler until all 16 are inside, which forces 16 threads to exist at once. Without
  // it a few threads could serve the connections in turn, and little would be left to give back.
  // /first stays away from the latch, since it would wait there alone for ever.
  std::latch allIn(kConnections);
  THttpServer server(settings, [&](const THttpRequest& req, THttpResponse&) {
    if (req.Path == "/p") allIn.arrive_and_wait();
  });
  ASSERT_EQ(server.Start(), "");
  // The thread that waits for the next connection keeps what it holds.
  EXPECT_EQ(Exchange(server.Port(), "GET /first HTTP/1.1\r\n\r\n"), Bare("200 OK"));
  // Counted after one served request, so that what the server opens for its first connection and
  // keeps is already included.
  const std::size_t before = platform::OpenHandleCount();
  std::vector<std::future<std::string>> clients;
  for (int i = 0; i < kConnections; ++i) {
    clients.push_back(std::async(
        std::launch::async, [&] { return Exchange(server.Port(), "GET /p HTTP/1.1\r\n\r\n"); }));
  }
  for (auto& client : clients) EXPECT_EQ(client.get(), Bare("200 OK"));
  // Bounded; the last thread to end is joined only by the stop, its handle
  // (on Windows) still open.
  std::size_t open = platform::OpenHandleCount();
  // Waits up to 500 times 10 ms, about 5 seconds. No new connection is made meanwhile, so the
  // threads must give back their handles by themselves.
  for (int i = 0; i < 500 && open > before + 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    open = platform::OpenHandleCount();
  }
  EXPECT_LE(open, before + 1);
}

TEST(HttpServerConcurrency, ConnectionsAreServedAtTheSameTime) {
  std::promise<void> secondArrived;
  std::shared_future<void> second = secondArrived.get_future().share();
  THttpServer server({}, [&](const THttpRequest& req, THttpResponse& res) {
    // /first can finish only once /second is inside the handler, so a server that finished one
    // connection before serving the next would hang here.
    if (req.Path == "/first") second.wait();
    if (req.Path == "/second") secondArrived.set_value();
    res.Body = req.Path;
  });
  ASSERT_EQ(server.Start(), "");
  auto first = std::async(std::launch::async,
                          [&] { return Exchange(server.Port(), "GET /first HTTP/1.1\r\n\r\n"); });
  EXPECT_EQ(Exchange(server.Port(), "GET /second HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\n/second");
  EXPECT_EQ(first.get(), "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n/first");
}

}  // namespace
}  // namespace tarnex
