#include "shell/uRequestHandler.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace tarnex {
namespace {

// The driver's entries as plain records: what was called, with what.
struct DriverStandIn {
  std::vector<std::string> calls;
  std::string answer = "<AUTHTRANSACTIONRESULT/>";
  // True by default, so that a test sees a close request only if it asks for one.
  bool anyInstance = true;
  int instanceQueries = 0;
  int closes = 0;

  TRequestHandler Handler(std::uint16_t port) {
    TDriverEntry entry;
    entry.Call = [this](std::int32_t n, const std::string& req,
                        const std::function<bool()>& clientWaiting, std::string& ans) {
      calls.push_back("call " + std::to_string(n) + " " + req);
      // Calling an empty std::function throws, so its absence is recorded instead.
      if (!clientWaiting) {
        calls.push_back("no client callback");
      } else {
        calls.push_back(clientWaiting() ? "client waits" : "client gone");
      }
      ans = answer;
    };
    entry.Abort = [this](std::int32_t n, const std::string& req) {
      calls.push_back("abort " + std::to_string(n) + " " + req);
    };
    entry.AnyInstance = [this] {
      ++instanceQueries;
      return anyInstance;
    };
    return TRequestHandler(port, entry, [this] { ++closes; });
  }
};

// Passes no client callback, which the call entry records as such.
THttpResponse Handle(const TRequestHandler& handler, const std::string& path,
                     const std::string& body) {
  THttpResponse response;
  handler({path, body, {}}, response);
  return response;
}

TEST(RequestHandler, RoutesTheTwoPathsWithThePortAsInstanceNumber) {
  DriverStandIn driver;
  const TRequestHandler handler = driver.Handler(1221);

  THttpResponse call = Handle(handler, "/TerminalXMLCall", "<AUTHINIT/>");
  EXPECT_EQ(call.Status, 200);
  EXPECT_EQ(call.ContentType, "xml");
  EXPECT_EQ(call.Body, "<AUTHTRANSACTIONRESULT/>");

  THttpResponse abort = Handle(handler, "/TerminalXMLAbort", "<ABORT/>");
  EXPECT_EQ(abort.Status, 200);
  EXPECT_EQ(abort.ContentType, "xml");
  EXPECT_EQ(abort.Body, "");

  // An empty answer without a callback gives an empty body, since nothing says that the client has
  // gone.
  driver.answer.clear();
  EXPECT_EQ(Handle(handler, "/TerminalXMLCall", "").Body, "");

  EXPECT_EQ(driver.calls,
            (std::vector<std::string>{"call 1221 <AUTHINIT/>", "no client callback",
                                      "abort 1221 <ABORT/>", "call 1221 ", "no client callback"}));
  EXPECT_EQ(driver.closes, 0);
}

// The call entry gets the request's own ClientWaiting, live: what it says
// when the driver asks it.
TEST(RequestHandler, TheClientsCallbackReachesTheCallEntry) {
  DriverStandIn driver;
  const TRequestHandler handler = driver.Handler(1220);
  bool connected = true;
  // The callback refers to connected itself, so changing the variable between the two calls
  // changes what the same request reports.
  THttpRequest request{"/TerminalXMLCall", "<PING/>", [&] { return connected; }};
  THttpResponse response;
  handler(request, response);
  connected = false;
  handler(request, response);
  EXPECT_EQ(driver.calls, (std::vector<std::string>{"call 1220 <PING/>", "client waits",
                                                    "call 1220 <PING/>", "client gone"}));
}

// The driver's empty answer to a call whose client has gone is its drop:
// no answer at all. With the client there, the empty answer is sent.
TEST(RequestHandler, ACallDroppedForAGoneClientIsLeftUnanswered) {
  DriverStandIn driver;
  driver.answer.clear();
  const TRequestHandler handler = driver.Handler(1220);
  for (const bool connected : {true, false}) {
    SCOPED_TRACE(connected);
    THttpResponse response;
    handler({"/TerminalXMLCall", "<AUTHTRANSACTION/>", [&] { return connected; }}, response);
    // The answer is empty in both rounds, so the drop depends on the client alone.
    EXPECT_EQ(response.Drop, !connected);
    EXPECT_EQ(response.Body, "");
  }
  // A driver that did answer is not dropped, even though the callback says the client has gone.
  driver.answer = "<AUTHTRANSACTIONRESULT/>";
  THttpResponse answered;
  handler({"/TerminalXMLCall", "<PING/>", [] { return false; }}, answered);
  EXPECT_FALSE(answered.Drop);
  EXPECT_EQ(answered.Body, "<AUTHTRANSACTIONRESULT/>");
}

TEST(RequestHandler, OtherPathsAre400WithoutAskingTheDriver) {
  DriverStandIn driver;
  // With no instance left, a handler that went on to ask the driver would also request a close, so
  // both counters must stay at 0.
  driver.anyInstance = false;
  const TRequestHandler handler = driver.Handler(1220);
  // Paths must match exactly: a change of case, a trailing slash or an extra letter is enough for
  // a 400.
  for (const char* path :
       {"/terminalxmlcall", "/TerminalXMLCall/", "/", "", "/TerminalXMLAbortX"}) {
    SCOPED_TRACE(path);
    THttpResponse response = Handle(handler, path, "<AUTHINIT/>");
    EXPECT_EQ(response.Status, 400);
    EXPECT_EQ(response.ContentType, "xml");
    EXPECT_EQ(response.Body, "Unknown or undefined function");
  }
  EXPECT_TRUE(driver.calls.empty());
  EXPECT_EQ(driver.instanceQueries, 0);
  EXPECT_EQ(driver.closes, 0);
}

// The abort path is held to the same rule as the call path: either may end the last instance, and
// each asks for exactly one close.
TEST(RequestHandler, ARoutedRequestThatLeavesNoInstanceAsksForTheClose) {
  for (const char* path : {"/TerminalXMLCall", "/TerminalXMLAbort"}) {
    SCOPED_TRACE(path);
    DriverStandIn driver;
    driver.anyInstance = false;
    const TRequestHandler handler = driver.Handler(1220);
    EXPECT_EQ(Handle(handler, path, "<AUTHDONE/>").Status, 200);
    EXPECT_EQ(driver.closes, 1);
  }
}

// The handler does not turn an exception into a response; it passes to the caller with its type
// unchanged.
TEST(RequestHandler, AFailureOfTheDriverLeavesTheHandler) {
  TDriverEntry entry;
  entry.Call = [](std::int32_t, const std::string&, const std::function<bool()>&, std::string&) {
    throw std::bad_alloc();
  };
  const TRequestHandler handler(1220, entry, [] {});
  THttpResponse response;
  EXPECT_THROW(handler({"/TerminalXMLCall", "", {}}, response), std::bad_alloc);
}

}  // namespace
}  // namespace tarnex
