// ANY: values of the types with a codec of their own are decoded through
// it; any other element is kept whole and written back unchanged.
#include <cstring>

#include "engine/signing/asn1/asn1_types.h"

namespace tavex {
// A type of -1 with a null value marks an empty record; the decoder or Asn1AnySet fills it.
Asn1Any* Asn1AnyNew(EngineContext* context) {
  auto* any = static_cast<Asn1Any*>(EngineAlloc(context, sizeof(Asn1Any)));
  *any = Asn1Any{-1, nullptr};
  return any;
}

// The type decides how the value is released: OBJECT values are Asn1Object records, NULL carries
// no value, and every other type, including raw elements kept whole by the decoder, holds an
// Asn1String. The record is left as type 0 with a null value.
void Asn1AnyClear(EngineContext* context, Asn1Any* any) {
  if (any->type == kTagObject) {
    Asn1ObjFree(context, static_cast<Asn1Object*>(any->value));
  } else if (any->type != kTagNull) {
    Asn1StringFree(context, static_cast<Asn1String*>(any->value));
  }
  any->type = 0;
  any->value = nullptr;
}

void Asn1AnyFree(EngineContext* context, Asn1Any* any) {
  if (!any) return;
  Asn1AnyClear(context, any);
  EngineFree(context, any);
}

// The record takes ownership of value. The old value is released only when one is present, so a
// record with a null value just has its type overwritten.
void Asn1AnySet(EngineContext* context, Asn1Any* any, int type, void* value) {
  if (any->value) Asn1AnyClear(context, any);
  any->type = type;
  any->value = value;
}

// Returns the encoded size. Only when output is non-null does it write and advance *output, so a
// null output measures, as the sizing pass of a SEQUENCE needs.
int Asn1AnyEncode(const Asn1Any* any, uint8_t** output) {
  if (!any) return 0;
  const auto* string = static_cast<const Asn1String*>(any->value);
  switch (any->type) {
    case kTagInteger:
      return Asn1IntegerEncode(string, output);
    case kTagBitString:
      return Asn1BitStringEncode(string, output);
    case kTagOctetString:
      return Asn1OctetStringEncode(string, output);
    case kTagObject:
      return Asn1ObjEncode(static_cast<const Asn1Object*>(any->value), output);
    case kTagIa5String:
      return Asn1Ia5StringEncode(string, output);
    case kTagUtcTime:
      return Asn1UtcTimeEncode(string, output);
    case kTagGeneralizedTime:
      return Asn1GeneralizedTimeEncode(string, output);
    case kTagBmpString:
      return Asn1BmpStringEncode(string, output);
    // NULL is always two octets: the identifier and a zero length.
    case kTagNull:
      if (output) {
        Asn1PutHeader(output, 0, 0, kTagNull, kAsn1Universal);
      }
      return 2;
    // Any other type holds a raw element kept by the decoder, identifier and length octets
    // included, so it is copied as is and its stored length is the full encoded size. A missing
    // value yields 0.
    default:
      if (!string || !string->data) return 0;
      if (output) {
        std::memcpy(*output, string->data, static_cast<size_t>(string->length));
        *output += string->length;
      }
      return string->length;
  }
}

Asn1Any* Asn1AnyDecode(EngineContext* context, Asn1Any** slot, const uint8_t** input,
                       int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Asn1AnyNew(context); },
      [&](Asn1Any* any) { Asn1AnyFree(context, any); },
      [&](Asn1Any* any) {
        // The header is read from a copy of the cursor only to learn the tag. The typed decoders
        // below start again at *input and read the header themselves.
        const uint8_t* start = *input;
        int64_t left = available;
        const Asn1Header header = Asn1ReadHeader(context, &start, &left);
        // The record is cleared first so a reused slot record does not keep its old value. If a
        // typed decoder then raises, a slot record stays empty with type 0, while a new record is
        // released by Asn1DecodeInto.
        Asn1AnyClear(context, any);
        const int type = header.tag;
        void* value = nullptr;
        switch (type) {
          case kTagInteger:
            value = Asn1IntegerDecode(context, nullptr, input, available);
            break;
          case kTagBitString:
            value = Asn1BitStringDecode(context, nullptr, input, available);
            break;
          case kTagOctetString:
            value = Asn1OctetStringDecode(context, nullptr, input, available);
            break;
          case kTagObject:
            value = Asn1ObjDecode(context, nullptr, input, available);
            break;
          case kTagIa5String:
            value = Asn1Ia5StringDecode(context, nullptr, input, available);
            break;
          case kTagUtcTime:
            value = Asn1UtcTimeDecode(context, nullptr, input, available);
            break;
          case kTagGeneralizedTime:
            value = Asn1GeneralizedTimeDecode(context, nullptr, input, available);
            break;
          case kTagBmpString:
            value = Asn1BmpStringDecode(context, nullptr, input, available);
            break;
          // NULL keeps no value; *input moves to start, just past the header that was read above.
          case kTagNull:
            *input = start;
            break;
          default: {
            // The whole element, identifier and length octets included.
            if (header.flags & kAsn1Indefinite) RaiseError(context, err::kAsn1BadHeader);
            // start - *input is the size of the header. For example, a 2-octet header with a
            // length of 5 gives a whole of 7 octets.
            const int64_t whole = (start - *input) + header.length;
            Asn1String* raw = Asn1StringNew(context, type);
            // If storing the octets raises, the new string is released before the error passes on,
            // so nothing leaks.
            EngineTry(
                context, [&] { Asn1StringSet(context, raw, *input, static_cast<int>(whole)); },
                [&] { Asn1StringFree(context, raw); });
            *input += whole;
            value = raw;
            break;
          }
        }
        any->type = type;
        any->value = value;
      });
}

}  // namespace tavex
