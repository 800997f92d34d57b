// tarnexhost: plays the POS host's side of the named mutex that ties the
// driver's life to the host, for the tests and for integrators trying the
// driver's watchdog by hand.
//
//   tarnexhost NAME [COMMAND...]
//
// Creates the mutex NAME (or opens it when it exists) without taking it and
// prints "created <lock file>" ("created NAME" on Windows, where NAME is the
// system's named mutex itself). Then runs the COMMANDs given, then those read
// from standard input, one a line, until "quit" or the end of the input:
//   hold     take the mutex, waiting while another process holds it: "held"
//   release  release it: "released"
//   die      end at once, holding what it holds, as a host that crashes
//   quit     release the mutex when held, and end
// A command that fails prints "error: <reason>". Every line is flushed at
// once, so that a program driving the tool can wait for it.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "platform/host_mutex.h"

namespace {

constexpr int kExitUsage = 2;
// The exit code of "die"; the system drops the lock as for any end (on
// Windows the mutex is then abandoned: its next waiter gets WAIT_ABANDONED).
constexpr int kExitDied = 3;

void Say(const std::string& line) { std::cout << line << std::endl; }

// Runs one command; false when the tool is to end.
bool RunCommand(tarnex::platform::HostMutexOwner& mutex, const std::string& command) {
  if (command == "hold") {
    const std::string error = mutex.Acquire();
    Say(error.empty() ? "held" : "error: " + error);
  } else if (command == "release") {
    const std::string error = mutex.Release();
    Say(error.empty() ? "released" : "error: " + error);
  } else if (command == "die") {
    std::_Exit(kExitDied);
  } else if (command == "quit") {
    return false;
  } else if (!command.empty()) {
    Say("error: unknown command " + command);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '\0') {
    std::cerr << "usage: tarnexhost NAME [hold|release|die|quit]...\n";
    return kExitUsage;
  }
  std::string error;
  std::unique_ptr<tarnex::platform::HostMutexOwner> mutex =
      tarnex::platform::CreateHostMutex(argv[1], error);
  if (!mutex) {
    std::cerr << "tarnexhost: " << tarnex::platform::HostMutexPath(argv[1]) << ": " << error
              << "\n";
    return kExitUsage;
  }
  Say("created " + mutex->path());
  for (int i = 2; i < argc; ++i) {
    if (!RunCommand(*mutex, argv[i])) return EXIT_SUCCESS;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!RunCommand(*mutex, line)) break;
  }
  return EXIT_SUCCESS;
}
