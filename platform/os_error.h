// The system's error codes and their message texts. Safe from any thread;
// the last error code is the calling thread's own.
#pragma once

#include <cstdint>
#include <string>

namespace tarnex::platform {

// The calling thread's last error code (errno here; GetLastError on Windows).
std::uint32_t LastErrorCode();

// Sets the calling thread's last error code.
void SetLastErrorCode(std::uint32_t code);

// The system's message text for the code, in the user's language, untrimmed;
// empty when the system has no text for it.
std::u16string SystemErrorMessage(std::uint32_t code);

}  // namespace tarnex::platform
