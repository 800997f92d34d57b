// The ChaCha20 block function in its IETF form (256-bit key, 32-bit block
// counter, 96-bit nonce): 64 bytes of keystream per block. Used as the
// core of a random generator, where outputs must neither repeat nor let
// anyone who sees them work out the next.
//
// Thread safety: a pure function.
#pragma once

#include <array>
#include <cstdint>

namespace tarnex {

using TChaCha20Key = std::array<std::uint8_t, 32>;
using TChaCha20Nonce = std::array<std::uint8_t, 12>;
using TChaCha20Block = std::array<std::uint8_t, 64>;

// Block `counter` of the keystream of `key` and `nonce`.
void ChaCha20KeystreamBlock(const TChaCha20Key& key, std::uint32_t counter,
                            const TChaCha20Nonce& nonce, TChaCha20Block& out);

}  // namespace tarnex
