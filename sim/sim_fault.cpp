#include "sim/sim_fault.h"

#include <cstdint>

namespace tarnex::sim {
namespace {

// Read at run time, so that the compiler can neither see the fault coming
// nor turn it into a trap instruction of its own.
volatile std::uintptr_t gNowhere = 0;
volatile int gOne = 1;  // a known numerator would let it compute 1 / x without dividing
volatile int gZero = 0;
volatile int gSink = 0;

}  // namespace

bool ParseFaultKind(std::string_view name, FaultKind& kind) {
  if (name == "null_write") {
    kind = FaultKind::NullWrite;
  } else if (name == "divide_by_zero") {
    kind = FaultKind::DivisionByZero;
  } else if (name == "illegal_instruction") {
    kind = FaultKind::IllegalInstruction;
  } else {
    return false;
  }
  return true;
}

// Left out of the sanitizers' checks: they would report these as errors of
// their own and end the process instead of letting the processor fault.
[[gnu::noinline, gnu::no_sanitize("address", "undefined", "thread")]] void CauseFault(
    FaultKind kind) {
  switch (kind) {
    case FaultKind::None:
      return;
    case FaultKind::NullWrite:
      *reinterpret_cast<volatile int*>(gNowhere) = 1;
      return;
    case FaultKind::DivisionByZero:
      gSink = gOne / gZero;
      return;
    case FaultKind::IllegalInstruction:
      __builtin_trap();
  }
}

}  // namespace tarnex::sim
