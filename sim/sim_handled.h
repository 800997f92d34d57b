// Exceptions that the library raises and handles itself, for the
// configuration's caught.<function> and finally.<function> keys: a library
// written in another language raises exceptions inside and catches them or
// runs its cleanup as they pass, and the driver's trap must leave that
// alone.
//
// Thread safety: plain functions; an exception stays on the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnex::sim {

// Whose exception: a Delphi library's or a C++ library's of Microsoft's
// compiler.
enum class HandledKind : std::uint8_t { Delphi, Msvc };

// The kind a caught key's value names ("delphi", "msvc"); false for any
// other text.
bool ParseHandledKind(std::string_view name, HandledKind& kind);

// Raises an exception of that kind and catches it again before returning:
// on Windows the structured exception of such a library (0x0EEDFADE,
// 0xE06D7363), taken by a frame handler of this library; elsewhere a C++
// exception.
void RaiseAndCatch(HandledKind kind);

// Raises the library's exception with the message (as throw.<function>
// does) from inside a cleanup of this library, which calls cleanup(data)
// as the exception leaves it: on Windows a termination handler, which runs
// when the taker of the exception unwinds; elsewhere a destructor.
[[noreturn]] void RaiseThroughCleanup(const std::string& message, void (*cleanup)(void* data),
                                      void* data);

}  // namespace tarnex::sim
