// The program's start and end around the driver: the application, the
// main form and the loop in the main thread, with SIGTERM and SIGINT taken
// as a close from outside. The caption is the first line on standard error;
// a server that cannot start is reported on standard error and in the
// system log (in an error box on Windows), and the process then runs on without HTTP until the
// watchdog or a signal ends it.
//
// The server listens on 127.0.0.1 only, unless the environment variable
// TARNEX_LISTEN_ALL_ADDRESSES is "1": then on every IPv4 address.
//
// Thread safety: called once, from main, before any other thread starts.
#pragma once

#include <string>
#include <vector>

#include "shell/uRequestHandler.h"

namespace tarnex {

inline constexpr char kListenAllVariable[] = "TARNEX_LISTEN_ALL_ADDRESSES";

// Runs the program with the arguments after its name and the driver's
// entry functions until a close request; returns 0 then. A failure to get
// threads or memory at the start is reported like the server's and
// returns 1.
int RunProgram(const std::vector<std::string>& args, TDriverEntry driver);

}  // namespace tarnex
