// RC4, the stream cipher of the standard security handler's revisions 2 to 4.
#pragma once

#include <cstdint>

namespace tavex {

struct Rc4State {
  uint8_t i;
  uint8_t j;
  uint8_t permutation[256];
};

// Key byte n of the schedule is key[n mod keyLength]; keyLength must be at
// least 1. The state holds key material: wipe it with SecureZero when done.
void Rc4Init(const uint8_t* key, uint32_t keyLength, Rc4State* state);

// XORs length bytes of key stream into input; output may be input itself.
void Rc4Crypt(const uint8_t* input, uint8_t* output, uint32_t length, Rc4State* state);

}  // namespace tavex
