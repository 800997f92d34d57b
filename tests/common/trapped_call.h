// A bare call under the fault trap, for tests that make code fault: the
// function and its arguments are plain values set up before the trap, so
// that a fault abandons nothing that owns memory. Safe from any thread.
#pragma once

#include <string>
#include <tuple>

#include "platform/fault_trap.h"

namespace tarnex::test {

inline constexpr char kNoFault[] = "(none)";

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
