/*
 * Implements RC4. Rc4Init schedules the 256-byte permutation from the key and zeroes both indices.
 * Rc4Crypt needs that state and draws key stream from it.
 */
#include "engine/core/security/rc4_detail.h"

#include <utility>

namespace tavex {

void Rc4Init(const uint8_t* key, uint32_t keyLength, Rc4State* state) {
  for (uint32_t n = 0; n < 256; ++n) state->permutation[n] = static_cast<uint8_t>(n);
  uint8_t j = 0;
  for (uint32_t n = 0; n < 256; ++n) {
    j = static_cast<uint8_t>(j + state->permutation[n] + key[n % keyLength]);
    std::swap(state->permutation[n], state->permutation[j]);
  }
  state->i = 0;
  state->j = 0;
}

void Rc4Crypt(const uint8_t* input, uint8_t* output, uint32_t length, Rc4State* state) {
  uint8_t i = state->i;
  uint8_t j = state->j;
  uint8_t* s = state->permutation;
  for (uint32_t n = 0; n < length; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    std::swap(s[i], s[j]);
    output[n] = input[n] ^ s[static_cast<uint8_t>(s[i] + s[j])];
  }
  // Saving the indices lets the next call continue the stream, so crypting in pieces equals one
  // call.
  state->i = i;
  state->j = j;
}

}  // namespace tavex
