// Streams whose Flate compression waits until their data is next needed.
// A page's content or an image marked so is compressed by the save that
// writes it, where many such streams are compressed at once on worker
// threads (deflate_ahead_detail.h), or by the first use of its data before
// that. Either way the stream ends up exactly as CosStreamFlateEncode
// leaves it.
#pragma once

#include "engine/core/base/context.h"
#include "engine/core/objects/cos.h"

namespace tavex {

// Records FlateDecode in the stream's dictionary now, as CosStreamFlateEncode
// does, and puts the plain size under Length until the compression runs;
// the data stays plain. An object that is not a stream is left alone.
void CosStreamFlateEncodeLater(EngineContext* context, CosObject* object);

// Runs the waiting compression of a marked stream (or takes what a save's
// workers made of it) and installs it. Every reader of a stream's data or
// dictionary calls CosStreamSettle first.
void CosStreamSettleDeflate(CosObject* stream);
inline void CosStreamSettle(const CosObject* object) {
  if (object->kind == kCosStream && object->stream.deflateLater) {
    // Settling keeps what the stream says and changes only how it is held.
    CosStreamSettleDeflate(const_cast<CosObject*>(object));
  }
}

// A marked stream that leaves the page showing it may be written nowhere:
// the workers do not start on it (unless one already has). It stays
// marked, and is compressed if a save writes it or its data is needed.
void CosStreamPutOffDeflate(CosObject* stream);

// Calls off the waiting compression of a marked stream whose dictionary
// names FlateDecode as its one filter, with no parameters: its data, still
// plain, is what decoding it would give. The dictionary is left to the
// caller, who is about to drop the filter. Returns false, changing
// nothing, for any other stream.
bool CosStreamCancelDeflate(CosObject* stream);

// For CosFree of a marked stream: waits for a worker still reading its
// data and drops what was made for it. Never raises.
void CosStreamDropDeflate(CosObject* stream);

}  // namespace tavex
