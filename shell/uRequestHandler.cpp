#include "shell/uRequestHandler.h"

namespace tarnex {

TRequestHandler::TRequestHandler(std::uint16_t port, TDriverEntry driver,
                                 std::function<void()> sendClose)
    : FPort(port), FDriver(std::move(driver)), FSendClose(std::move(sendClose)) {}

void TRequestHandler::operator()(const THttpRequest& request, THttpResponse& response) const {
  response.ContentType = kXmlContentType;
  response.Body.clear();
  std::string answer;
  if (request.Path == kCallPath) {
    FDriver.Call(FPort, request.Body, answer);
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
