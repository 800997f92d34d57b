// The hidden main form: created at the program's start, it reads the
// command line, starts the host-mutex watchdog when a mutex is named, shows
// the caption and starts the HTTP server whose handler routes the host's
// requests to the driver; destroyed at the end, it frees the server first
// (letting answers in the making finish), then the watchdog. Driver
// instances still alive are left as they are.
//
// Thread safety: created and destroyed on the main thread. The server's and
// the watchdog's threads reach the application only through its close
// requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/HttpServer.h"
#include "shell/uApplication.h"
#include "shell/uRequestHandler.h"
#include "shell/uThreadWaitMutex.h"

namespace tarnex {

inline constexpr std::uint16_t kDefaultPort = 1220;
inline constexpr char kDescriptionFallback[] = "Velsor TARNEX terminal driver (HTTP)";

struct TCommandLine {
  std::uint16_t Port = kDefaultPort;
  std::string MutexName;  // empty: no watchdog
};

// The arguments after the program's name: 1, the port, by the 32-bit integer
// syntax and from 0 to 65535, else 1220 without a message; 2, the host's
// mutex name. Further arguments are ignored.
TCommandLine ReadCommandLine(const std::vector<std::string>& args);

// "%s v. %s Port %d": the program's description (or the fallback), its
// version and the port.
std::string MakeCaption(std::uint16_t port);

// The application's title: the program file's name up to its first ".",
// every letter after the first in lower case.
std::string ApplicationTitle(const std::string& programPath);

// A failure's message as the error box shows it: with "." appended when its
// last character sorts after ".".
std::string ErrorBoxText(const std::string& message);

// Where the form shows what a desktop program shows in its windows.
struct TFormOutput {
  std::function<void(const std::string& caption)> SetCaption;
  // The error box: title and text.
  std::function<void(const std::string& title, const std::string& text)> ShowError;
};

struct TMainFormSetup {
  TDriverEntry Driver;
  TFormOutput Output;
  // The program file: the watchdog's log goes beside it; it names the title.
  std::string ProgramPath;
  // Limits and addresses of the server; its port comes from the command line.
  THttpServerSettings Server;
};

class TMainForm {
 public:
  // FormCreate. A server that cannot start is shown through ShowError; the
  // form then lives on without HTTP.
  TMainForm(const std::vector<std::string>& args, TApplication& application, TMainFormSetup setup);
  // FormDestroy: the server first, then the watchdog.
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // The port of the command line, which is also the driver's instance number.
  std::uint16_t Port() const { return FPort; }
  // The port listened on (the system's choice for port 0); 0 without HTTP.
  std::uint16_t ListeningPort() const;

 private:
  std::uint16_t FPort = kDefaultPort;
  std::unique_ptr<THttpServer> FHTTPServer;
  std::unique_ptr<TThreadWaitMutex> FThreadWaitMutex;
};

}  // namespace tarnex
