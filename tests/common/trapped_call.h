// A bare call under the fault trap, for tests that make code fault: the
// function and its arguments are plain values set up before the trap, so
// that a fault abandons nothing that owns memory. Safe from any thread.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/fault_trap.h"

namespace tarnex::test {

inline constexpr char kNoFault[] = "(none)";

// True when AddressSanitizer is told to keep the fault signals to itself
// (ASAN_OPTIONS allow_user_segv_handler=0): it then ignores the trap's
// handlers, and a fault ends the process with its report. Tests of trapped
// faults skip then; by default it lets the trap install them and chain to it.
inline bool SanitizerKeepsFaultSignals() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return options != nullptr &&
         std::string_view(options).find("allow_user_segv_handler=0") != std::string_view::npos;
}

inline constexpr char kSanitizerKeepsFaultSignals[] =
    "AddressSanitizer keeps the fault signals (allow_user_segv_handler=0)";

// The fault's message, or kNoFault when the call returned.
template <typename F, typename... A>
std::string FaultOfCall(F function, A... arguments) {
  struct Call {
    F function;
    std::tuple<A...> arguments;
    static void Run(void* self) {
      auto& call = *static_cast<Call*>(self);
      std::apply(call.function, call.arguments);
    }
  } call{function, {arguments...}};
  std::string message = kNoFault;
  return platform::RunTrapped(&Call::Run, &call, message) ? std::string(kNoFault) : message;
}

}  // namespace tarnex::test
