/*
 * Turns the program's arguments into a port and an optional watchdog, then starts the HTTP server
 * and reports a failed start through the setup's output. The port is used for listening, for the
 * caption and as the number given to the request handler.
 */
#include "shell/uMainForm.h"

#include <cctype>

#include "support/uCommon.h"
#include "support/uFileNames.h"
#include "support/uIntSyntax.h"

namespace tarnex {

TCommandLine ReadCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  std::int32_t port = 0;
  // A port that fails the syntax or the range leaves the default in place: "70000" gives 1220,
  // while "0" is kept.
  if (!args.empty() && TryStrToInt32(args[0], port) && port >= 0 && port <= 65535) {
    line.Port = static_cast<std::uint16_t>(port);
  }
  if (args.size() >= 2) line.MutexName = args[1];
  return line;
}

std::string MakeCaption(std::uint16_t port) {
  return GetFileDescription(kDescriptionFallback) + " v. " + GetVersionString() + " Port " +
         std::to_string(port);
}

std::string ApplicationTitle(const std::string& programPath) {
  std::string name = ExtractFileName(programPath);
  // Without a dot, find returns npos and the whole name stays; "ABC.DEF.exe" ends up as "Abc".
  name = name.substr(0, name.find('.'));
  for (std::size_t i = 1; i < name.size(); ++i) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

std::string ErrorBoxText(const std::string& message) {
  // Compares byte values: a text ending in "!" or "." stays as it is, one ending in a letter or
  // "?" gets the dot.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

TMainForm::TMainForm(const std::vector<std::string>& args, TApplication& application,
                     TMainFormSetup setup) {
  const TCommandLine line = ReadCommandLine(args);
  FPort = line.Port;
  if (!line.MutexName.empty()) {
    // Posted, never sent: the watchdog must not wait for the main thread,
    // which waits for the watchdog when it frees it.
    FThreadWaitMutex = std::make_unique<TThreadWaitMutex>(
        line.MutexName, [&application] { application.PostClose(); }, setup.ProgramPath);
  }
  setup.Output.SetCaption(MakeCaption(FPort));

  setup.Server.Port = FPort;
  FHTTPServer = std::make_unique<THttpServer>(
      setup.Server,
      TRequestHandler(FPort, std::move(setup.Driver), [&application] { application.SendClose(); }));
  const std::string failure = FHTTPServer->Start();
  if (!failure.empty()) {
    setup.Output.ShowError(ApplicationTitle(setup.ProgramPath), ErrorBoxText(failure));
  }
}

TMainForm::~TMainForm() {
  // Handlers still running here may call SendClose, so the application must outlive the form.
  FHTTPServer.reset();
  FThreadWaitMutex.reset();
}

std::uint16_t TMainForm::ListeningPort() const { return FHTTPServer->Port(); }

}  // namespace tarnex
