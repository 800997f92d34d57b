#include "shell/uRequestHandler.h"

#include "driver/uqvExport.h"

namespace tarnex {

TDriverEntry DriverCoreEntry() {
  TDriverEntry driver;
  driver.Call = [](std::int32_t instance, const std::string& request,
                   const std::function<bool()>& clientWaiting, std::string& answer) {
    answer = TerminalXMLCall(instance, request, clientWaiting);
  };
  driver.Abort = [](std::int32_t instance, const std::string& request) {
    TerminalXMLAbort(instance, request);
  };
  driver.AnyInstance = [] { return AnyInstance(); };
  return driver;
}

TRequestHandler::TRequestHandler(std::uint16_t port, TDriverEntry driver,
                                 std::function<void()> sendClose)
    : FPort(port), FDriver(std::move(driver)), FSendClose(std::move(sendClose)) {}

void TRequestHandler::operator()(const THttpRequest& request, THttpResponse& response) const {
  response.ContentType = kXmlContentType;
  response.Body.clear();
  std::string answer;
  if (request.Path == kCallPath) {
    FDriver.Call(FPort, request.Body, request.ClientWaiting, answer);
    // A call always has an answer unless the driver dropped it for a client
    // that has gone; an empty 200 would be no document.
    if (answer.empty() && request.ClientWaiting && !request.ClientWaiting()) {
      response.Drop = true;
      return;
    }
  } else if (request.Path == kAbortPath) {
    FDriver.Abort(FPort, request.Body);
  } else {
    response.Status = 400;
    response.Body = kUnknownFunction;
    return;
  }
  response.Status = 200;
  response.Body = std::move(answer);
  // The close is taken before the server writes this answer; the server
  // writes it in full even while it is being stopped.
  if (!FDriver.AnyInstance()) FSendClose();
}

}  // namespace tarnex
