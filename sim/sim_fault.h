// Real processor faults on demand, for the configuration's fault.<function>
// keys: a call that dies the way a crashing library does, so that the
// driver's fault trap meets the genuine article.
//
// Thread safety: plain functions; a fault hits only the calling thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnex::sim {

enum class FaultKind : std::uint8_t { None, NullWrite, DivisionByZero, IllegalInstruction };

// The kind a fault key's value names ("null_write", "divide_by_zero",
// "illegal_instruction"); false for any other text.
bool ParseFaultKind(std::string_view name, FaultKind& kind);

// Raises the fault on the calling thread; returns only for None.
void CauseFault(FaultKind kind);

}  // namespace tarnex::sim
