#include "support/uGuid.h"

#include "platform/random.h"
#include "support/uExceptions.h"

namespace tarnex {

std::string FormatGuid(const std::array<std::uint8_t, 16>& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "{";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  text += '}';
  return text;
}

std::string CreateGuidString() {
  std::array<std::uint8_t, 16> bytes{};
  if (std::string error = platform::FillRandom(bytes); !error.empty()) {
    throw Exception("GUID generation failed: " + error);
  }
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return FormatGuid(bytes);
}

}  // namespace tarnex
