/*
 * Throws either a std::runtime_error with the message or a bare integer, which a std::exception
 * handler does not catch.
 */
#include <stdexcept>

#include "platform/library_exception.h"

namespace tarnex::platform {

void RaiseLibraryException(const std::string& message) { throw std::runtime_error(message); }

void RaiseLibraryExceptionWithoutMessage(std::int32_t value) { throw value; }

}  // namespace tarnex::platform
