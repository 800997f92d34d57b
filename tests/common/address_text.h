// Addresses as the Windows fault texts write them: "0x" and one upper-case
// hexadecimal digit for each four bits of a pointer, so 8 digits on a 32-bit
// build and 16 on a 64-bit one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tarnex::test {

inline constexpr int kAddressDigits = static_cast<int>(2 * sizeof(void*));

// The address's exact text, e.g. "0x00000010" on a 32-bit build.
inline std::string AddressText(std::uintptr_t address) {
  char text[2 + kAddressDigits + 1];
  std::snprintf(text, sizeof text, "0x%0*llX", kAddressDigits,
                static_cast<unsigned long long>(address));
  return text;
}

// A std::regex pattern for any one address of that form.
inline std::string AddressPattern() { return "0x[0-9A-F]{" + std::to_string(kAddressDigits) + "}"; }

}  // namespace tarnex::test
