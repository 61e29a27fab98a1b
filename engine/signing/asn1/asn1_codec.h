// Shapes shared by every structure codec: the decoder's slot discipline,
// measure-then-write encoding of a SEQUENCE, and adapters that turn typed
// codecs into the untyped ones SET OF and duplication take.
#pragma once

#include <cstdint>

#include "engine/signing/asn1/asn1.h"

namespace tavex {

// Fills the record in the slot, or a new one from make(); on a raise a new
// record is released with release(record) and the code passes on. The slot
// receives the record on success.
template <class T, class Make, class Release, class Body>
T* Asn1DecodeInto(EngineContext* context, T** slot, Make&& make, Release&& release,
                  Body&& body) {
  const bool fromSlot = slot && *slot;
  T* record = fromSlot ? *slot : make();
  EngineTry(
      context, [&] { body(record); },
      [&] {
        if (!fromSlot) release(record);
      });
  if (slot) *slot = record;
  return record;
}

// Decodes a SEQUENCE: opens it at *input, lets members(cursor) read the
// members, closes it and moves *input past it.
template <class Members>
void Asn1DecodeSequence(EngineContext* context, const uint8_t** input, int64_t available,
                        Members&& members) {
  Asn1Cursor cursor;
  Asn1SequenceBegin(context, &cursor, *input, &available);
  members(&cursor);
  Asn1SequenceEnd(context, &cursor, input);
}

// Encodes a definite-length SEQUENCE (or another constructed element) whose
// content is written by content(output): content(nullptr) measures.
template <class Content>
int Asn1EncodeConstructed(uint8_t** output, int tag, int classBits, Content&& content) {
  const int contentLength = content(nullptr);
  const int total = Asn1EncodedSize(1, contentLength, tag);
  if (output) {
    Asn1PutHeader(output, 1, contentLength, tag, classBits);
    content(output);
  }
  return total;
}

template <class Content>
int Asn1EncodeSequence(uint8_t** output, Content&& content) {
  return Asn1EncodeConstructed(output, 16, kAsn1Universal, content);
}

// Decodes the element inside an explicit context tag ([n] EXPLICIT) at the
// cursor with decode(input pointer, available). For the indefinite form
// the inner element is given what remains less the end-of-contents octets,
// which must follow it (else 0x50005).
template <class Decode>
void Asn1DecodeExplicit(EngineContext* context, Asn1Cursor* cursor, Decode&& decode) {
  Asn1DecodeMember(cursor, [&](const uint8_t** input, int64_t available) {
    const uint8_t* at = *input;
    const Asn1Header header = Asn1ReadHeader(context, &at, &available);
    const bool indefinite = header.flags & kAsn1Indefinite;
    const uint8_t* start = at;
    decode(&at, indefinite ? available - 2 : header.length);
    if (indefinite) {
      if (available - (at - start) < 2 || at[0] != 0 || at[1] != 0) {
        RaiseError(context, err::kAsn1LengthMismatch);
      }
      at += 2;
    } else if (at - start != header.length) {
      RaiseError(context, err::kAsn1Other);
    }
    *input = at;
    return 0;
  });
}

// Writes content under an explicit context tag: content(output) measures
// with a null output.
template <class Content>
int Asn1EncodeExplicit(uint8_t** output, int tag, Content&& content) {
  return Asn1EncodeConstructed(output, tag, kAsn1ContextSpecific, content);
}

// Untyped codecs for SET OF, SEQUENCE OF and duplication.
using Asn1Encoder = int (*)(const void* record, uint8_t** output);
using Asn1Decoder = void* (*)(EngineContext* context, const uint8_t** input, int64_t available);

template <class T, int (*Encode)(const T*, uint8_t**)>
int Asn1ErasedEncode(const void* record, uint8_t** output) {
  return Encode(static_cast<const T*>(record), output);
}

template <class T, T* (*Decode)(EngineContext*, T**, const uint8_t**, int64_t)>
void* Asn1ErasedDecode(EngineContext* context, const uint8_t** input, int64_t available) {
  return Decode(context, nullptr, input, available);
}

template <class T, void (*Free)(EngineContext*, T*)>
void Asn1ErasedFree(EngineContext* context, void* record) {
  Free(context, static_cast<T*>(record));
}

}  // namespace tavex
