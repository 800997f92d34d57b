// Random bytes from the operating system's cryptographic source, for values
// that must neither repeat nor be guessed (identifiers of new operations).
// Safe from any thread; keeps no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarnex::platform {

// Fills the whole buffer with random bytes. Returns an empty text on success;
// on failure the system's reason, and the buffer's content is undefined.
[[nodiscard]] std::string FillRandom(std::span<std::uint8_t> buffer);

}  // namespace tarnex::platform
