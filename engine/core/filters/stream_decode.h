// Decoding and compressing the data of stream objects.
#pragma once

#include "engine/core/objects/cos.h"
#include "engine/core/base/stream.h"

namespace tavex {

// Decodes the stream's data through its whole filter chain into a new
// Memory stream positioned at 0; the caller closes it. A step given no
// bytes gives none, under Flate too (whose decoder alone refuses them).
EngineStream* CosStreamDecode(EngineContext* context, CosObject* stream);
// One step of the chain: decodes source into destination.
void FilterApply(CosObject* name, CosObject* params, EngineStream* source,
                 EngineStream* destination);
// The dictionary names FlateDecode as the one filter, with no parameters
// (F, DecodeParms and DP absent or null). Reads the dictionary as it
// stands, without settling a waiting compression.
bool CosStreamIsFlateAlone(CosObject* stream);
// Compresses a stream object's data in place and records FlateDecode in
// its dictionary; anything but a stream is left alone.
void CosStreamFlateEncode(EngineContext* context, CosObject* object);

}  // namespace tavex
