// New GUIDs in the registry form that the host's documents carry:
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", 38 characters, upper-case
// hexadecimal digits. Safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarnex {

// The registry form of the 16 bytes, in the order they are given.
std::string FormatGuid(const std::array<std::uint8_t, 16>& bytes);

// A new random (version 4, RFC 4122 variant) GUID in registry form, from
// the calling thread's generator, which the system's source of randomness
// seeds on the thread's first call. Raises tarnex::Exception with the
// system's reason when that seeding fails (it is tried again next time).
std::string CreateGuidString();

}  // namespace tarnex
