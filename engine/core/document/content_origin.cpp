#include "engine/core/document/content_origin.h"

#include <cstring>
#include <unordered_map>

#include "engine/core/base/well_known_names.h"
#include "engine/core/document/document.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {

struct ContentOrigin {
  EngineStream* encoded;
  uint32_t plainSize;
  uint64_t plainDigest;
};

struct ContentOrigins {
  std::unordered_map<const CosObject*, ContentOrigin> kept;
};

namespace {

uint64_t RotateLeft(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

uint64_t Word(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// A 64-bit digest of the plain data, in four lanes so that it keeps up
// with memory: it tells whether content came back unchanged, a question
// asked of no hostile input (both sides are the engine's own data).
uint64_t PlainDigest(const uint8_t* bytes, uint32_t size) {
  constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
  constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  uint32_t offset = 0;
  for (; offset + 32 <= size; offset += 32) {
    for (int lane = 0; lane < 4; ++lane) {
      lanes[lane] = RotateLeft(lanes[lane] + Word(bytes + offset + 8 * lane) * kPrime2, 31) * kPrime1;
    }
  }
  uint64_t digest = RotateLeft(lanes[0], 1) + RotateLeft(lanes[1], 7) + RotateLeft(lanes[2], 12) +
                    RotateLeft(lanes[3], 18) + size;
  for (; offset < size; ++offset) digest = RotateLeft(digest ^ (bytes[offset] * kPrime1), 11) * kPrime2;
  digest ^= digest >> 33;
  digest *= kPrime2;
  digest ^= digest >> 29;
  return digest;
}

ContentOrigin* Find(const CosObject* stream) {
  ContentOrigins* origins = stream->document->contentOrigins;
  if (!origins) return nullptr;
  const auto found = origins->kept.find(stream);
  return found == origins->kept.end() ? nullptr : &found->second;
}

// The data is the plain decoding the canvas was given, as it was given or
// with the one line end a canvas puts after old content: the same page
// content either way.
bool StillPlainDecoding(CosObject* stream, const ContentOrigin& origin) {
  const bool plain = !stream->stream.filtered ||
                     (stream->stream.deflateLater && CosStreamIsFlateAlone(stream));
  EngineStream* data = stream->stream.data;
  if (!plain || data->kind != kStreamMemory) return false;
  const uint32_t size = StreamGetSize(data);
  const uint8_t* bytes = StreamGetBuffer(data);
  const bool lineEndAdded = size == origin.plainSize + 1 && bytes[origin.plainSize] == '\n';
  return (size == origin.plainSize || lineEndAdded) &&
         PlainDigest(bytes, origin.plainSize) == origin.plainDigest;
}

}  // namespace

bool ContentOriginKeep(CosObject* stream, EngineStream* encoded) {
  EngineDocument* document = stream->document;
  EngineStream* plain = stream->stream.data;
  if (plain->kind != kStreamMemory) return false;
  ContentOrigin origin{encoded, StreamGetSize(plain),
                       PlainDigest(StreamGetBuffer(plain), StreamGetSize(plain))};
  ContentOriginDrop(stream);
  try {
    if (!document->contentOrigins) document->contentOrigins = new ContentOrigins;
    document->contentOrigins->kept.emplace(stream, origin);
  } catch (...) {
    return false;  // without memory for the note the content is just not kept
  }
  stream->stream.keepsEncoded = 1;
  return true;
}

 bool ContentOriginRestore(CosObject* stream) {
  if (stream->kind != kCosStream || !stream->stream.keepsEncoded) return false;
  ContentOrigin* origin = Find(stream);
  if (!origin || !StillPlainDecoding(stream, *origin)) {
    ContentOriginDrop(stream);
    return false;
  }
  EngineContext* context = CosContext(stream);
  EngineDocument* document = stream->document;
  EngineStream* encoded = origin->encoded;
  // Filter first: a failure there changes nothing. The Length replaces
  // the plain size in place; should making it fail, the stream is left
  // waiting for compression, which is what its dictionary then says.
  CosDictPutOrFree(stream, WellKnownAtom(context, kNameFilter),
                   CosNewName(document, 0, WellKnownAtom(context, kNameFlateDecode)));
  if (stream->stream.deflateLater) CosStreamDropDeflate(stream);
  EngineTry(
      context,
      [&] {
        CosDictPutOrFree(stream, WellKnownAtom(context, kNameLength),
                         CosNewInteger(document, 0, static_cast<int32_t>(StreamGetSize(encoded))));
      },
      [&] { stream->stream.deflateLater = 1; });
  document->contentOrigins->kept.erase(stream);
  stream->stream.keepsEncoded = 0;
  StreamClose(stream->stream.data);
  stream->stream.data = encoded;
  stream->stream.filtered = 1;
  StreamSeek(encoded, 0);
  return true;
}

void ContentOriginDrop(CosObject* stream) {
  stream->stream.keepsEncoded = 0;
  ContentOrigins* origins = stream->document->contentOrigins;
  if (!origins) return;
  const auto found = origins->kept.find(stream);
  if (found == origins->kept.end()) return;
  EngineStream* encoded = found->second.encoded;
  origins->kept.erase(found);
  StreamClose(encoded);
}

void ContentOriginsFree(EngineDocument* document) {
  ContentOrigins* origins = document->contentOrigins;
  if (!origins) return;
  for (auto& [stream, origin] : origins->kept) StreamClose(origin.encoded);
  document->contentOrigins = nullptr;
  delete origins;
}

}  // namespace tavex
