// The DER runtime under every structure codec of the signing layer: the
// pointer stack of SET OF and SEQUENCE OF members, the growable byte buffer,
// object identifiers and their numbers, identifier and length octets, and
// the SEQUENCE framing every decoder uses.
//
// Codec conventions (every typed and structure codec follows them):
// - An encoder takes (record, output pointer or null) and returns the total
//   encoded size; with a null output it only measures, otherwise it writes
//   and advances the output. A null record encodes to nothing.
// - A decoder takes (context, optional record slot, input pointer in/out,
//   available octets). A record in the slot is filled, otherwise a new one is
//   made. On failure a record the decoder made is freed and the code raised
//   again; a record from the slot is left to the caller.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"

namespace tavex {

// Identifier octet bits.
inline constexpr int kAsn1Constructed = 0x20;
inline constexpr int kAsn1Indefinite = 0x01;
inline constexpr int kAsn1Malformed = 0x80;
inline constexpr int kAsn1Universal = 0x00;
inline constexpr int kAsn1ContextSpecific = 0x80;

// The engine's numbers for the object identifiers it knows; 0 is unknown.
using Nid = int;

// The numbers the signing code names (the whole table is in asn1_oid.cpp).
inline constexpr Nid kNidSha1 = 5;
inline constexpr Nid kNidRsaEncryption = 11;
inline constexpr Nid kNidSha1WithRsa = 16;
inline constexpr Nid kNidPkcs7Data = 61;
inline constexpr Nid kNidPkcs7SignedData = 62;
inline constexpr Nid kNidPkcs7EncryptedData = 66;
inline constexpr Nid kNidLocalKeyId = 84;
inline constexpr Nid kNidX509Certificate = 91;
inline constexpr Nid kNidSdsiCertificate = 92;
inline constexpr Nid kNidX509Crl = 96;
inline constexpr Nid kNidKeyBag = 111;
inline constexpr Nid kNidShroudedKeyBag = 112;
inline constexpr Nid kNidCertBag = 113;
inline constexpr Nid kNidCrlBag = 114;
inline constexpr Nid kNidSecretBag = 115;
inline constexpr Nid kNidSafeContentsBag = 116;
inline constexpr Nid kNidCommonName = 121;

// A growable array of item pointers; it owns the array, not the items.
struct Asn1Stack {
  EngineContext* context;
  int capacity;
  int count;
  void** items;
};

using Asn1Destructor = void (*)(EngineContext* context, void* item);

Asn1Stack* Asn1StackNew(EngineContext* context);
void Asn1StackFree(Asn1Stack* stack);
void Asn1StackFreeAll(Asn1Stack* stack, Asn1Destructor destructor);
int Asn1StackCount(const Asn1Stack* stack);
void* Asn1StackGet(const Asn1Stack* stack, int index);
void* Asn1StackSet(Asn1Stack* stack, int index, void* item);
int Asn1StackInsert(Asn1Stack* stack, int index, void* item);
int Asn1StackPush(Asn1Stack* stack, void* item);
void* Asn1StackRemove(Asn1Stack* stack, int index);
void* Asn1StackPop(Asn1Stack* stack);

// A growable byte buffer. It holds encodings of names and keys, so it is
// wiped whenever memory leaves it (growth and free).
struct Asn1Buffer {
  EngineContext* context;
  int capacity;
  int length;
  uint8_t* data;
};

Asn1Buffer* Asn1BufferNew(EngineContext* context);
int Asn1BufferSetLength(Asn1Buffer* buffer, int length);
void Asn1BufferFree(Asn1Buffer* buffer);

// An OBJECT IDENTIFIER's content octets, without tag and length.
struct Asn1Object {
  uint8_t* data;
  int length;
};

Asn1Object* Asn1ObjFromNid(EngineContext* context, Nid nid);
Nid Asn1NidFromObj(const Asn1Object* object);

// Identifier and length octets.
int Asn1EncodedSize(int constructed, int contentLength, int tag);
void Asn1PutLength(uint8_t** output, int length);
void Asn1PutHeader(uint8_t** output, int constructed, int length, int tag, int classBits);
int Asn1GetLength(const uint8_t** input, int* indefinite, int64_t* length, int64_t available);
int Asn1GetHeader(const uint8_t** input, int64_t* length, int* tag, int* classBits,
                  int64_t available);

// One element header as the typed decoders need it.
struct Asn1Header {
  int flags;       // kAsn1Constructed | kAsn1Indefinite
  int64_t length;  // content length; 0 for the indefinite form
  int tag;
  int classBits;
};

// Reads a header and checks that a definite content fits in what is left
// after it: 0x50003 when malformed, 0x50005 when the content does not fit.
// Counts the header off available. Every decoder reads headers through it.
Asn1Header Asn1ReadHeader(EngineContext* context, const uint8_t** input, int64_t* available);

// Raises 0x50005 unless length octets fit in available.
void Asn1CheckLength(EngineContext* context, int64_t length, int64_t available);

// True when at least one octet remains and the next identifier octet, with
// the bits of ignoreMask cleared, is identifier. Every optional field is
// looked for through it, so an absent field at the end is never misread.
bool Asn1PeekIdentifier(const uint8_t* input, int64_t available, int identifier,
                        int ignoreMask = 0);

// The state of one SEQUENCE being decoded.
struct Asn1Cursor {
  const uint8_t* position;
  int endOfContents;
  int headerFlags;
  int tag;
  int classBits;
  int64_t remaining;  // content octets not yet consumed
  const uint8_t* limit;
  const uint8_t* elementStart;
};

void Asn1SequenceBegin(EngineContext* context, Asn1Cursor* cursor, const uint8_t* input,
                       int64_t* available);
int Asn1SequenceAtEnd(Asn1Cursor* cursor);
// Checks the close and hands the position back through input.
void Asn1SequenceEnd(EngineContext* context, Asn1Cursor* cursor, const uint8_t** input);
int Asn1SkipEndOfContents(const uint8_t** input, int64_t available);

inline bool Asn1CursorPeek(const Asn1Cursor* cursor, int identifier, int ignoreMask = 0) {
  return Asn1PeekIdentifier(cursor->position, cursor->remaining, identifier, ignoreMask);
}

// Decodes one member: decode(input pointer, available) is given the
// cursor's remaining octets, and what it consumed is counted off.
template <class Decode>
decltype(auto) Asn1DecodeMember(Asn1Cursor* cursor, Decode&& decode) {
  cursor->elementStart = cursor->position;
  struct CountOff {
    Asn1Cursor* cursor;
    ~CountOff() { cursor->remaining -= cursor->position - cursor->elementStart; }
  } countOff{cursor};
  return decode(&cursor->position, cursor->remaining);
}

}  // namespace tavex
