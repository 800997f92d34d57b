// The host's two paths over HTTP: "/TerminalXMLCall" hands the request body
// and the request's ClientWaiting to the driver's call entry and answers
// with its answer text, or with none at all (Drop) when the driver dropped
// the call because its client had gone while it waited for the instance
// (an empty answer text, and the client gone); "/TerminalXMLAbort" hands the
// body to the abort entry; any other path is answered with 400 and "Unknown
// or undefined function". Every answer has the content type "xml". When a
// routed request leaves no driver instance, the handler asks the process to
// end before its answer is written.
//
// Thread safety: the handler is called from several connection threads at
// once; it keeps no state of its own, and the driver's entries are safe to
// call so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/HttpServer.h"

namespace tarnex {

// The driver core's entry functions, with the port as the instance number.
struct TDriverEntry {
  // TerminalXMLCall: the answer text, the caller's own copy; never fails.
  // ClientWaiting is the request's own (empty: the client always waits).
  std::function<void(std::int32_t Instance, const std::string& Request,
                     const std::function<bool()>& ClientWaiting, std::string& Answer)>
      Call;
  // TerminalXMLAbort: never fails.
  std::function<void(std::int32_t Instance, const std::string& Request)> Abort;
  // AnyInstance: true while the driver holds at least one instance.
  std::function<bool()> AnyInstance;
};

// The driver core's own entry functions (TerminalXMLCall, TerminalXMLAbort,
// AnyInstance).
[[nodiscard]] TDriverEntry DriverCoreEntry();

inline constexpr char kCallPath[] = "/TerminalXMLCall";
inline constexpr char kAbortPath[] = "/TerminalXMLAbort";
inline constexpr char kUnknownFunction[] = "Unknown or undefined function";
inline constexpr char kXmlContentType[] = "xml";

class TRequestHandler {
 public:
  // `sendClose` asks the process to end and returns once the main thread has
  // taken the request (at once when the end is already under way).
  TRequestHandler(std::uint16_t port, TDriverEntry driver, std::function<void()> sendClose);

  // Answers one request. Raises only what the driver's entries or memory
  // raise (the server answers it with 500).
  void operator()(const THttpRequest& request, THttpResponse& response) const;

 private:
  std::uint16_t FPort;
  TDriverEntry FDriver;
  std::function<void()> FSendClose;
};

}  // namespace tarnex
