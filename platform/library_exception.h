// The exceptions that a library written in another language raises into its
// caller, for the gateway simulator's failure injection: C++ exceptions
// here; structured exceptions on Windows, raised with RaiseException, which
// are what such a library raises there (a C++ exception would not leave a
// statically linked DLL). Safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace tarnex::platform {

// The code of the structured exception that carries a text (Windows): the
// address of its zero-ended bytes is the exception's first parameter.
inline constexpr std::uint32_t kLibraryExceptionCode = 0xE05A5801;
// The code of the structured exception without a text (Windows).
inline constexpr std::uint32_t kLibraryExceptionWithoutTextCode = 0xE05A5802;

// Raises an exception with the message: a std::runtime_error here.
[[noreturn]] void RaiseLibraryException(const std::string& message);

// Raises an exception that carries no message: the int `value` here.
[[noreturn]] void RaiseLibraryExceptionWithoutMessage(std::int32_t value);

}  // namespace tarnex::platform
