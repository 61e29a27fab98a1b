// Cipher-block chaining over 8-byte blocks, shared by triple DES and RC2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/base/context.h"
#include "engine/core/base/secure_zero.h"
#include "engine/signing/cipher/block_ciphers.h"

namespace tavex {

// Runs CBC in place of the chain value. load and store bring a block's bytes
// into the cipher's own word order and back; cryptBlock runs one block in the
// direction asked for. A length that is not a whole number of blocks is
// refused (error 1) before anything is written; the scratch is wiped.
template <class Load, class Store, class CryptBlock>
ErrorCode CbcCrypt8(const uint8_t* input, uint8_t* output, size_t length, uint8_t chain[8],
                    int encrypt, Load load, Store store, CryptBlock cryptBlock) {
  if (length % kCipherBlockLength != 0) return err::kOther;
  uint8_t bytes[8];
  uint32_t block[2];
  for (size_t at = 0; at < length; at += kCipherBlockLength) {
    if (encrypt) {
      for (int n = 0; n < 8; ++n) bytes[n] = input[at + n] ^ chain[n];
      load(bytes, block);
      cryptBlock(block);
      store(block, output + at);
      std::memcpy(chain, output + at, 8);
    } else {
      // The input may be the output: keep the cipher text for the chain.
      uint8_t cipherText[8];
      std::memcpy(cipherText, input + at, 8);
      load(cipherText, block);
      cryptBlock(block);
      store(block, bytes);
      for (int n = 0; n < 8; ++n) output[at + n] = bytes[n] ^ chain[n];
      std::memcpy(chain, cipherText, 8);
    }
  }
  SecureZero(bytes, sizeof(bytes));
  SecureZero(block, sizeof(block));
  return 0;
}

}  // namespace tavex
