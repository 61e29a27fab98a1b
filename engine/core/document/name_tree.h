// Name trees: byte-string keys mapped to objects, kept in key order with
// each node's Limits current.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"

namespace tavex {

// The value under key, or the document's Null object. A value in the root's
// own Names is returned as stored (a reference stays a reference); below
// the root references are resolved. Malformed and cyclic trees answer the
// Null object.
CosObject* NameTreeFind(EngineDocument* document, CosObject* root, const uint8_t* key,
                        uint32_t length);

// Inserts key with value, or replaces the value of an equal key. The tree
// takes a direct value only when the insertion succeeds; an indirect value
// is stored as a reference. A malformed or cyclic tree raises 0x40008.
void NameTreeInsert(EngineDocument* document, CosObject* root, CosObject* value,
                    const uint8_t* key, uint32_t length);

}  // namespace tavex
