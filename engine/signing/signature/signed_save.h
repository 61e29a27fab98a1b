// The signed save: a classic file whose signature dictionary's Contents
// holds a signature over every byte of the file but Contents itself.
#pragma once

#include <cstdint>

#include "engine/core/document/document.h"
#include "engine/core/save/save_common.h"

namespace tavex {

// Where the rendered tail of a signed file puts what the signing patches;
// positions count from the tail's first byte.
struct SignedTailLayout {
  uint32_t contentsStart;   // the '<' of the Contents hexadecimal string
  uint32_t contentsEnd;     // just after its '>'
  uint32_t byteRangeStart;  // the '[' of the ByteRange array
  uint32_t byteRangeLength; // its written width
};

// Renders into tail what follows the objects before the signature
// dictionary: that dictionary, every later object, the cross-reference
// table and the trailer, as the file will hold them from file offset start,
// with the save's encryption except for Contents, which the format leaves
// unencrypted. Records each object's offset and returns the layout.
SignedTailLayout DocWriteSignedTail(EngineDocument* document, const SaveSecurity& security,
                                    uint32_t signatureNumber, uint32_t start, EngineStream* tail);

// The writeSigned hook: the whole signed file to output, then the pending
// signature is consumed and signing disarmed.
void DocWriteSigned(EngineDocument* document, EngineStream* output);

}  // namespace tavex
