/*
 * Compares keystream blocks for two sets of key, counter and nonce with known hex text, which Hex
 * makes from the block's bytes.
 */
#include "support/uChaCha20.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnex {
namespace {

std::string Hex(const TChaCha20Block& block) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t b : block) {
    // The high half goes first, so 0x4a becomes "4a".
    text += kHex[b >> 4];
    text += kHex[b & 0x0F];
  }
  return text;
}

// The published test vectors of the block function.
TEST(ChaCha20, KeystreamBlocksOfThePublishedVectors) {
  TChaCha20Key key{};
  TChaCha20Nonce nonce{};
  TChaCha20Block block{};
  ChaCha20KeystreamBlock(key, 0, nonce, block);
  EXPECT_EQ(Hex(block),
            "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
            "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586");

  // Key bytes that all differ, with a counter and nonce that are not zero, would expose a wrong
  // byte order or a misplaced word.
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  nonce = {0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x4a, 0x00, 0x00, 0x00, 0x00};
  ChaCha20KeystreamBlock(key, 1, nonce, block);
  EXPECT_EQ(Hex(block),
            "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
            "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

}  // namespace
}  // namespace tarnex
