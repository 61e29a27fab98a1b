// INTEGER as an unsigned big-endian magnitude, BOOLEAN, and OBJECT
// IDENTIFIER records.
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/asn1/asn1_types.h"

namespace tavex {
namespace {

// Room for a 64-bit value.
constexpr int kIntegerSetLength = 9;

}  // namespace

Asn1String* Asn1IntegerNew(EngineContext* context) { return Asn1StringNew(context, kTagInteger); }

void Asn1IntegerFree(EngineContext* context, Asn1String* integer) {
  Asn1StringFree(context, integer);
}

// A null data pointer yields 0 and writes nothing. An empty magnitude encodes as the single octet
// 00.
int Asn1IntegerEncodeContent(const Asn1String* integer, uint8_t** output) {
  if (!integer->data) return 0;
  if (integer->length == 0) {
    if (output) *(*output)++ = 0;
    return 1;
  }
  // A magnitude whose top bit is set gets a leading 00 so it reads as positive. For example, 80 is
  // written as 00 80, 2 octets.
  const bool signOctet = integer->data[0] > 0x7F;
  if (output) {
    if (signOctet) *(*output)++ = 0;
    std::memcpy(*output, integer->data, static_cast<size_t>(integer->length));
    *output += integer->length;
  }
  return integer->length + (signOctet ? 1 : 0);
}

// Measures the content first so the header can carry its length. With a null output it only
// returns the total size.
int Asn1IntegerEncode(const Asn1String* integer, uint8_t** output) {
  if (!integer) return 0;
  const int content = Asn1IntegerEncodeContent(integer, nullptr);
  if (output) {
    Asn1PutHeader(output, 0, content, kTagInteger, kAsn1Universal);
    Asn1IntegerEncodeContent(integer, output);
  }
  return Asn1EncodedSize(0, content, kTagInteger);
}

// The buffer gets one spare octet for a terminating zero. One leading zero is stripped when more
// octets follow, so 00 80 is stored as 80 with length 1. The old buffer, terminator included, is
// wiped before it is freed.
void Asn1IntegerDecodeContent(EngineContext* context, Asn1String* integer, const uint8_t* content,
                              int length) {
  auto* data = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(length) + 1));
  if (length >= 2 && content[0] == 0) {
    ++content;
    --length;
  }
  if (length > 0) std::memcpy(data, content, static_cast<size_t>(length));
  data[length] = 0;
  if (integer->data) SecureZero(integer->data, static_cast<size_t>(integer->length) + 1);
  EngineFree(context, integer->data);
  integer->data = data;
  integer->length = length;
  integer->type = kTagInteger;
}

Asn1String* Asn1IntegerDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                              int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Asn1IntegerNew(context); },
      [&](Asn1String* integer) { Asn1StringFree(context, integer); },
      [&](Asn1String* integer) {
        const uint8_t* in = *input;
        const Asn1Header header = Asn1ReadHeader(context, &in, &available);
        if (header.tag != kTagInteger) RaiseError(context, err::kAsn1BadTag);
        // The header length was checked against available, so the int cast holds for any length
        // accepted by Asn1GetLength.
        Asn1IntegerDecodeContent(context, integer, in, static_cast<int>(header.length));
        *input = in + header.length;
      });
}

// A buffer shorter than nine octets is replaced by a fresh nine-octet one. The value is written
// big-endian with no leading zero octets. For example, 0x1234 gives 12 34 with length 2, and 0
// gives length 0. A negative value is taken as its 64-bit pattern, so it fills eight octets and
// the terminator lands in the ninth.
int Asn1IntegerSet(EngineContext* context, Asn1String* integer, int64_t value) {
  integer->type = kTagInteger;
  if (integer->length < kIntegerSetLength) {
    auto* data = static_cast<uint8_t*>(EngineAlloc(context, kIntegerSetLength));
    std::memset(data, 0, kIntegerSetLength);
    if (integer->data) SecureZero(integer->data, static_cast<size_t>(integer->length) + 1);
    EngineFree(context, integer->data);
    integer->data = data;
  }
  uint8_t octets[8];
  int count = 0;
  for (uint64_t rest = static_cast<uint64_t>(value); rest != 0; rest >>= 8) {
    octets[count++] = static_cast<uint8_t>(rest);
  }
  for (int n = 0; n < count; ++n) integer->data[n] = octets[count - 1 - n];
  integer->data[count] = 0;
  integer->length = count;
  return 1;
}

// A null record, a record of another type or one without data gives 0.
uint64_t Asn1IntegerGet(const Asn1String* integer) {
  if (!integer || integer->type != kTagInteger || !integer->data) return 0;
  if (integer->length > 8) return 0x00000000FFFFFFFFull;
  uint64_t value = 0;
  // The magnitude is folded big-endian, so 01 00 gives 256.
  for (int n = 0; n < integer->length; ++n) value = (value << 8) | integer->data[n];
  return value;
}

// The encoding is always three octets: identifier, length 1 and the value octet.
int Asn1BooleanEncode(uint8_t value, uint8_t** output) {
  if (output) {
    Asn1PutHeader(output, 0, 1, kTagBoolean, kAsn1Universal);
    *(*output)++ = value;
  }
  return 3;
}

// Unlike the other decoders, this one has no record to release; it raises directly. Exactly one
// content octet is required, and its raw value is returned as is, any non-zero octet included.
uint8_t Asn1BooleanDecode(EngineContext* context, uint8_t* slot, const uint8_t** input,
                          int64_t available) {
  const uint8_t* in = *input;
  const Asn1Header header = Asn1ReadHeader(context, &in, &available);
  if (header.tag != kTagBoolean) RaiseError(context, err::kAsn1BadTag);
  if (header.length != 1) RaiseError(context, err::kAsn1LengthMismatch);
  const uint8_t value = in[0];
  if (slot) *slot = value;
  *input = in + 1;
  return value;
}

Asn1Object* Asn1ObjNew(EngineContext* context) {
  auto* object = static_cast<Asn1Object*>(EngineAlloc(context, sizeof(Asn1Object)));
  *object = Asn1Object{nullptr, 0};
  return object;
}

void Asn1ObjFree(EngineContext* context, Asn1Object* object) {
  if (!object) return;
  EngineFree(context, object->data);
  EngineFree(context, object);
}

// An object with no data or no content octets encodes to nothing and returns 0.
int Asn1ObjEncode(const Asn1Object* object, uint8_t** output) {
  if (!object || !object->data || object->length == 0) return 0;
  if (output) {
    Asn1PutHeader(output, 0, object->length, kTagObject, kAsn1Universal);
    std::memcpy(*output, object->data, static_cast<size_t>(object->length));
    *output += object->length;
  }
  return Asn1EncodedSize(0, object->length, kTagObject);
}

// The existing buffer is reused when it is large enough. Otherwise a new one of at least one octet
// replaces it. The content octets are copied as they are, with no check of their arcs.
void Asn1ObjDecodeContent(EngineContext* context, Asn1Object* object, const uint8_t* content,
                          int length) {
  if (!object->data || object->length < length) {
    auto* data = static_cast<uint8_t*>(EngineAlloc(context, length > 0 ? length : 1));
    EngineFree(context, object->data);
    object->data = data;
  }
  if (length > 0) std::memcpy(object->data, content, static_cast<size_t>(length));
  object->length = length;
}

Asn1Object* Asn1ObjDecode(EngineContext* context, Asn1Object** slot, const uint8_t** input,
                          int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Asn1ObjNew(context); },
      [&](Asn1Object* object) { Asn1ObjFree(context, object); },
      [&](Asn1Object* object) {
        const uint8_t* in = *input;
        const Asn1Header header = Asn1ReadHeader(context, &in, &available);
        if (header.tag != kTagObject) RaiseError(context, err::kAsn1BadTag);
        Asn1ObjDecodeContent(context, object, in, static_cast<int>(header.length));
        *input = in + header.length;
      });
}

}  // namespace tavex
