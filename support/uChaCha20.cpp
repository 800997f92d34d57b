/*
 * Computes one 64-byte keystream block from a key, counter and nonce. The inputs fill a 16-word
 * state, a copy of it is mixed by quarter rounds, and the sum of both is written out
 * little-endian. Nothing is kept between calls, so a caller that repeats all three inputs gets the
 * same block again.
 */
#include "support/uChaCha20.h"

#include <cstddef>

namespace tarnex {
namespace {

// Needs bits from 1 to 31; at 0 the right shift by 32 would be undefined.
std::uint32_t Rotated(std::uint32_t v, int bits) { return (v << bits) | (v >> (32 - bits)); }

std::uint32_t LoadLittleEndian(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void QuarterRound(std::array<std::uint32_t, 16>& x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = Rotated(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = Rotated(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = Rotated(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = Rotated(x[b] ^ x[c], 7);
}

}  // namespace

void ChaCha20KeystreamBlock(const TChaCha20Key& key, std::uint32_t counter,
                            const TChaCha20Nonce& nonce, TChaCha20Block& out) {
  // "expand 32-byte k"
  std::array<std::uint32_t, 16> state = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (std::size_t i = 0; i < 8; ++i) state[4 + i] = LoadLittleEndian(&key[4 * i]);
  state[12] = counter;
  for (std::size_t i = 0; i < 3; ++i) state[13 + i] = LoadLittleEndian(&nonce[4 * i]);

  std::array<std::uint32_t, 16> x = state;
  for (int round = 0; round < 10; ++round) {  // 20 rounds: a column and a diagonal round each
    QuarterRound(x, 0, 4, 8, 12);
    QuarterRound(x, 1, 5, 9, 13);
    QuarterRound(x, 2, 6, 10, 14);
    QuarterRound(x, 3, 7, 11, 15);
    // The diagonal round: b, c and d step one, two and three columns on, wrapping within their
    // row.
    QuarterRound(x, 0, 5, 10, 15);
    QuarterRound(x, 1, 6, 11, 12);
    QuarterRound(x, 2, 7, 8, 13);
    QuarterRound(x, 3, 4, 9, 14);
  }
  for (std::size_t i = 0; i < 16; ++i) {
    // Without adding the input state back, the rounds could be run backwards to the key.
    const std::uint32_t word = x[i] + state[i];
    for (std::size_t k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
}

}  // namespace tarnex
