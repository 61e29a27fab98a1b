// Encrypting and decrypting the strings and stream data of object trees.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"

namespace tavex {

enum CryptDirection : uint8_t {
  kCryptDecrypt = 0,
  kCryptEncrypt = 1,
};

// Crypts every string and stream's data inside object, in place, keyed by
// the number and generation of the indirect object it belongs to.
void SecurityCryptObject(EngineDocument* document, CosObject* object, uint32_t number,
                         uint16_t generation, CryptDirection direction);

// 1 when the stream's Filter holds a Crypt step; name is then its crypt
// filter's name ("Identity" unless its parameters name one).
int StreamCryptFilterName(CosObject* stream, Atom& name);
// Takes a Crypt step (and its parameters) out of the stream's filters.
void StreamRemoveCryptFilter(CosObject* stream);

}  // namespace tavex
