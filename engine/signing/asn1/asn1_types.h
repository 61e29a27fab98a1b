// The typed codecs of the DER layer: strings, BIT STRING, times, INTEGER,
// OBJECT IDENTIFIER, BOOLEAN, ANY and SET OF / SEQUENCE OF, plus the general
// duplicate. They follow the codec conventions of asn1.h.
#pragma once

#include <cstdint>

#include "engine/signing/asn1/asn1.h"
#include "engine/signing/asn1/asn1_codec.h"

namespace tavex {

// Universal tag numbers the codecs name.
enum Asn1Tag : int {
  kTagBoolean = 1,
  kTagInteger = 2,
  kTagBitString = 3,
  kTagOctetString = 4,
  kTagNull = 5,
  kTagObject = 6,
  kTagSequence = 16,
  kTagSet = 17,
  kTagIa5String = 22,
  kTagUtcTime = 23,
  kTagGeneralizedTime = 24,
  kTagBmpString = 30,
};

// Flags of a BIT STRING: kBitStringExplicitCount set means the low three
// bits hold the unused bits of the last octet.
inline constexpr int kBitStringExplicitCount = 8;

// Every string-like value. After a primitive decode, and after
// Asn1StringSet with bytes, a zero byte follows the content. INTEGER values
// hold the big-endian magnitude without a sign octet; times hold their text.
// Strings may hold key material: they are wiped when freed.
struct Asn1String {
  int type;
  uint8_t* data;
  int length;
  int flags;
};

// An ANY value: type -1 when new, 0 after clearing. The value is an
// Asn1Object for type 6, nothing for 5, an Asn1String otherwise (for a type
// without a codec of its own, the whole element with its header).
struct Asn1Any {
  int type;
  void* value;
};

// General strings.
Asn1String* Asn1StringNew(EngineContext* context, int type);
Asn1String* Asn1StringNewDefault(EngineContext* context);
void Asn1StringFree(EngineContext* context, Asn1String* string);
void Asn1StringSet(EngineContext* context, Asn1String* string, const void* bytes, int length);
Asn1String* Asn1StringDup(EngineContext* context, const Asn1String* string);
int Asn1StringCompare(const Asn1String* a, const Asn1String* b);
int Asn1StringEncodeTagged(const Asn1String* string, uint8_t** output, int tag, int classBits);
Asn1String* Asn1StringDecodeTagged(EngineContext* context, Asn1String** slot,
                                   const uint8_t** input, int64_t available, int classBits,
                                   int tag);
Asn1String* Asn1StringDecodeMasked(EngineContext* context, Asn1String** slot,
                                   const uint8_t** input, int64_t available, int mask);
void Asn1StringCollate(EngineContext* context, Asn1String* string, Asn1Cursor* cursor);

// The string families: new, free, encode, decode under their own tag.
Asn1String* Asn1OctetStringNew(EngineContext* context);
void Asn1OctetStringFree(EngineContext* context, Asn1String* string);
int Asn1OctetStringEncode(const Asn1String* string, uint8_t** output);
Asn1String* Asn1OctetStringDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                                  int64_t available);
Asn1String* Asn1Ia5StringNew(EngineContext* context);
void Asn1Ia5StringFree(EngineContext* context, Asn1String* string);
int Asn1Ia5StringEncode(const Asn1String* string, uint8_t** output);
Asn1String* Asn1Ia5StringDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                                int64_t available);
Asn1String* Asn1BmpStringNew(EngineContext* context);
void Asn1BmpStringFree(EngineContext* context, Asn1String* string);
int Asn1BmpStringEncode(const Asn1String* string, uint8_t** output);
Asn1String* Asn1BmpStringDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                                int64_t available);
Asn1String* Asn1BitStringNew(EngineContext* context);
void Asn1BitStringFree(EngineContext* context, Asn1String* string);
int Asn1BitStringEncode(const Asn1String* string, uint8_t** output);
Asn1String* Asn1BitStringDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                                int64_t available);
Asn1String* Asn1UtcTimeNew(EngineContext* context);
void Asn1UtcTimeFree(EngineContext* context, Asn1String* string);
int Asn1UtcTimeEncode(const Asn1String* string, uint8_t** output);
Asn1String* Asn1UtcTimeDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                              int64_t available);
Asn1String* Asn1GeneralizedTimeNew(EngineContext* context);
void Asn1GeneralizedTimeFree(EngineContext* context, Asn1String* string);
int Asn1GeneralizedTimeEncode(const Asn1String* string, uint8_t** output);
Asn1String* Asn1GeneralizedTimeDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                                      int64_t available);
Asn1String* Asn1TimeNew(EngineContext* context);
void Asn1TimeFree(EngineContext* context, Asn1String* string);
int Asn1TimeEncode(const Asn1String* string, uint8_t** output);
Asn1String* Asn1TimeDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                           int64_t available);
Asn1String* Asn1IntegerNew(EngineContext* context);
void Asn1IntegerFree(EngineContext* context, Asn1String* string);
int Asn1IntegerEncode(const Asn1String* string, uint8_t** output);
Asn1String* Asn1IntegerDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                              int64_t available);

// Decodes one structure from an OCTET STRING's bytes.
void* Asn1OctetStringUnpack(EngineContext* context, const Asn1String* octets, Asn1Decoder decoder);

int Asn1BitStringEncodeContent(const Asn1String* string, uint8_t** output);
void Asn1BitStringDecodeContent(EngineContext* context, Asn1String* string, const uint8_t* content,
                                int length);

int Asn1UtcTimeCheck(const Asn1String* time);
int Asn1GeneralizedTimeCheck(const Asn1String* time);

int Asn1IntegerEncodeContent(const Asn1String* integer, uint8_t** output);
void Asn1IntegerDecodeContent(EngineContext* context, Asn1String* integer, const uint8_t* content,
                              int length);
int Asn1IntegerSet(EngineContext* context, Asn1String* integer, int64_t value);
uint64_t Asn1IntegerGet(const Asn1String* integer);

// OBJECT IDENTIFIER.
Asn1Object* Asn1ObjNew(EngineContext* context);
void Asn1ObjFree(EngineContext* context, Asn1Object* object);
int Asn1ObjEncode(const Asn1Object* object, uint8_t** output);
Asn1Object* Asn1ObjDecode(EngineContext* context, Asn1Object** slot, const uint8_t** input,
                          int64_t available);
void Asn1ObjDecodeContent(EngineContext* context, Asn1Object* object, const uint8_t* content,
                          int length);

// BOOLEAN: the byte is written as given.
int Asn1BooleanEncode(uint8_t value, uint8_t** output);
uint8_t Asn1BooleanDecode(EngineContext* context, uint8_t* slot, const uint8_t** input,
                          int64_t available);

// Name attribute values: any text type, under its own tag.
int Asn1TextStringEncode(const Asn1String* string, uint8_t** output);
Asn1String* Asn1TextStringDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                                 int64_t available);

// ANY.
Asn1Any* Asn1AnyNew(EngineContext* context);
void Asn1AnyFree(EngineContext* context, Asn1Any* any);
void Asn1AnyClear(EngineContext* context, Asn1Any* any);
void Asn1AnySet(EngineContext* context, Asn1Any* any, int type, void* value);
int Asn1AnyEncode(const Asn1Any* any, uint8_t** output);
Asn1Any* Asn1AnyDecode(EngineContext* context, Asn1Any** slot, const uint8_t** input,
                       int64_t available);

// SET OF and SEQUENCE OF.
int Asn1SetOfEncode(const Asn1Stack* stack, uint8_t** output, Asn1Encoder encoder, int sort,
                    int classBits, int tag);
Asn1Stack* Asn1SetOfDecode(EngineContext* context, Asn1Stack** slot, const uint8_t** input,
                           int64_t available, int classBits, int tag, Asn1Decoder decoder,
                           Asn1Destructor destructor);
Asn1Stack* Asn1SequenceOfUnpack(EngineContext* context, const uint8_t* bytes, int length,
                                Asn1Decoder decoder, Asn1Destructor destructor);
int Asn1CompareEncodings(const uint8_t* a, int aLength, const uint8_t* b, int bLength);

// A deep copy of any structure through its own codec.
void* Asn1Dup(EngineContext* context, Asn1Encoder encoder, Asn1Decoder decoder, const void* object);

}  // namespace tavex
