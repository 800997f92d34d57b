#include "support/uGuid.h"

#include <algorithm>

#include "platform/random.h"
#include "support/uChaCha20.h"
#include "support/uExceptions.h"

namespace tarnex {
namespace {

// A thread's GUIDs are cut from the ChaCha20 keystream of a 256-bit key that
// the system gives on the thread's first GUID: one system call per thread
// rather than one per payment. That keystream cannot be told from random
// bytes without the key, so each GUID's 122 random bits are as good as the
// system's own: n GUIDs, of all threads together, repeat with odds of about
// n^2 / 2^123 (below 10^-12 even for 10^12 of them), and seeing GUIDs tells
// nothing of the next. Each block number is used once, so a thread's stream
// never repeats itself.
//
// Plain data with a constant initialiser: a thread runs no initialiser on
// its first use and no destructor at its end, which matters where this code
// is loaded into many threads that it did not start.
struct TGuidStream {
  TChaCha20Key key;
  std::uint64_t nextBlock;
  TChaCha20Block block;
  std::size_t used;  // bytes of `block` handed out
  bool seeded;
};

thread_local TGuidStream tGuidStream{};

std::array<std::uint8_t, 16> NewRandomBytes() {
  TGuidStream& stream = tGuidStream;
  if (!stream.seeded) {
    if (std::string error = platform::FillRandom(stream.key); !error.empty()) {
      throw Exception("GUID generation failed: " + error);
    }
    stream.seeded = true;
    stream.nextBlock = 0;
    stream.used = stream.block.size();
  }
  if (stream.used == stream.block.size()) {
    // The block number's upper half goes into the nonce: 2^64 blocks.
    TChaCha20Nonce nonce{};
    for (std::size_t k = 0; k < 4; ++k) {
      nonce[k] = static_cast<std::uint8_t>(stream.nextBlock >> (32 + 8 * k));
    }
    ChaCha20KeystreamBlock(stream.key, static_cast<std::uint32_t>(stream.nextBlock), nonce,
                           stream.block);
    ++stream.nextBlock;
    stream.used = 0;
  }
  std::array<std::uint8_t, 16> bytes;
  const auto from = stream.block.begin() + static_cast<std::ptrdiff_t>(stream.used);
  std::copy(from, from + static_cast<std::ptrdiff_t>(bytes.size()), bytes.begin());
  std::fill(from, from + static_cast<std::ptrdiff_t>(bytes.size()), std::uint8_t{0});
  stream.used += bytes.size();
  return bytes;
}

}  // namespace

std::string FormatGuid(const std::array<std::uint8_t, 16>& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  std::size_t at = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (text[at] == '-') ++at;
    text[at++] = kHex[bytes[i] >> 4];
    text[at++] = kHex[bytes[i] & 0x0F];
  }
  return text;
}

std::string CreateGuidString() {
  std::array<std::uint8_t, 16> bytes = NewRandomBytes();
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return FormatGuid(bytes);
}

}  // namespace tarnex
