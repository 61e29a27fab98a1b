#include "engine/core/filters/deferred_deflate.h"

#include <algorithm>

#include "engine/core/base/owned.h"
#include "engine/core/document/content_origin.h"
#include "engine/core/document/document.h"
#include "engine/core/filters/deflate_ahead_detail.h"
#include "engine/core/filters/filters_detail.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {
namespace {

// The plain bytes that may wait for compression at one time.
constexpr uint64_t kWaitingLimit = 1u << 20;

// The plain bytes of a stream no longer waiting leave the document's count
// (a measure for the memory only: it need not be exact).
void NoLongerWaiting(CosObject* stream) {
  uint64_t& waiting = stream->document->deflateWaitingBytes;
  waiting -= std::min<uint64_t>(waiting, StreamGetSize(stream->stream.data));
}

// Without workers: everything that waits is compressed now, here.
void SettleAllWaiting(EngineDocument* document) {
  for (uint32_t i = 1; i < document->xrefCount; ++i) {
    const XrefEntry& entry = document->xrefTable[i];
    if (entry.loaded && entry.object) CosStreamSettle(entry.object);
  }
  document->deflateWaitingBytes = 0;
}

}  // namespace

void CosStreamFlateEncodeLater(EngineContext* context, CosObject* object) {
  if (object->kind != kCosStream) return;
  CosStreamSettle(object);
  if (object->stream.data->kind != kStreamMemory) {
    // Only memory data can wait; the encoder refuses the rest now.
    CosStreamFlateEncode(context, object);
    return;
  }
  PutFlateFilter(context, object);
  // Length keeps its place in the dictionary; its value is set when the
  // compressed data is installed.
  CosDictPutOrFree(object, WellKnownAtom(context, kNameLength),
                   CosNewInteger(object->document, 0,
                                 static_cast<int32_t>(StreamGetSize(object->stream.data))));
  object->stream.filtered = 1;
  object->stream.deflateLater = 1;
  // The workers start on it at once; the plain data of many pages would
  // crowd the memory, so past a megabyte the oldest results are
  // installed, waiting for them if need be.
  EngineDocument* document = object->document;
  if (DeflateAheadSubmit(document, object)) {
    DeflateAheadHarvest(document, kWaitingLimit);
    return;
  }
  document->deflateWaitingBytes += StreamGetSize(object->stream.data);
  if (document->deflateWaitingBytes > kWaitingLimit) SettleAllWaiting(document);
}

void CosStreamSettleDeflate(CosObject* stream) {
  EngineDocument* document = stream->document;
  Owned<EngineStream> encoded{
      document->deflateAhead ? DeflateAheadTake(document->deflateAhead, stream) : nullptr};
  if (!encoded.get()) encoded.Reset(FlateEncode(stream->stream.data));
  // Cleared first, as installing touches the dictionary; set again when
  // installing fails, so the stream still says what it holds.
  stream->stream.deflateLater = 0;
  NoLongerWaiting(stream);
  EngineTry(
      document->context, [&] { InstallFlateData(stream, encoded.Release()); },
      [&] { stream->stream.deflateLater = 1; });
  // Compressed data of its own now: what it was decoded from is no use.
  if (stream->stream.keepsEncoded) ContentOriginDrop(stream);
}

void CosStreamPutOffDeflate(CosObject* stream) {
  if (stream->kind == kCosStream && stream->stream.deflateLater) {
    DeflateAheadPark(stream->document, stream);
  }
}

bool CosStreamCancelDeflate(CosObject* stream) {
  if (stream->kind != kCosStream || !stream->stream.deflateLater) return false;
  if (!CosStreamIsFlateAlone(stream)) return false;
  CosStreamDropDeflate(stream);
  return true;
}

void CosStreamDropDeflate(CosObject* stream) {
  if (stream->document->deflateAhead) DeflateAheadForget(stream->document->deflateAhead, stream);
  NoLongerWaiting(stream);
  stream->stream.deflateLater = 0;
}

}  // namespace tavex
