// BIT STRING: the unused-bits octet and the masking of the last octet.
#include <cstring>

#include "engine/signing/asn1/asn1_types.h"

namespace tavex {
namespace {

// Counts the zero bits below the lowest set bit, capped at 7. For example, 0xA0 (1010 0000) gives
// 5.
int TrailingZeroBits(uint8_t octet) {
  int count = 0;
  while (count < 7 && !(octet & (1 << count))) ++count;
  return count;
}

}  // namespace

Asn1String* Asn1BitStringNew(EngineContext* context) {
  return Asn1StringNew(context, kTagBitString);
}

void Asn1BitStringFree(EngineContext* context, Asn1String* string) {
  Asn1StringFree(context, string);
}

// The unused-bit count comes from the flags when a decoded string recorded it explicitly.
// Otherwise trailing zero octets are dropped and the count is taken from the zero bits of the last
// kept octet. For example, data A0 00 keeps one octet and writes 05 A0.
int Asn1BitStringEncodeContent(const Asn1String* string, uint8_t** output) {
  int kept = string->length;
  int unused = 0;
  if (string->flags & kBitStringExplicitCount) {
    unused = string->flags & 7;
  } else {
    while (kept > 0 && string->data[kept - 1] == 0) --kept;
    if (kept > 0) unused = TrailingZeroBits(string->data[kept - 1]);
  }
  if (output) {
    uint8_t* out = *output;
    *out++ = static_cast<uint8_t>(unused);
    if (kept > 0) {
      std::memcpy(out, string->data, static_cast<size_t>(kept));
      // Clears the unused low bits of the last octet so that padding is always written as zeros.
      out[kept - 1] &= static_cast<uint8_t>(0xFF << unused);
      out += kept;
    }
    *output = out;
  }
  // The result counts the leading unused-bits octet. Empty data gives 1, and the content is the
  // single octet 00.
  return kept + 1;
}

int Asn1BitStringEncode(const Asn1String* string, uint8_t** output) {
  if (!string) return 0;
  const int content = Asn1BitStringEncodeContent(string, nullptr);
  if (output) {
    Asn1PutHeader(output, 0, content, kTagBitString, kAsn1Universal);
    Asn1BitStringEncodeContent(string, output);
  }
  return Asn1EncodedSize(0, content, kTagBitString);
}

void Asn1BitStringDecodeContent(EngineContext* context, Asn1String* string, const uint8_t* content,
                                int length) {
  // Only the low three bits of the first octet are used, so the unused count is always between 0
  // and 7.
  const int unused = content[0] & 7;
  Asn1StringSet(context, string, content + 1, length - 1);
  // The low four flag bits are replaced by the explicit-count flag and the count itself, so
  // re-encoding writes the same count instead of deriving one.
  string->flags = (string->flags & ~0x0F) | kBitStringExplicitCount | unused;
  if (length > 1) string->data[length - 2] &= static_cast<uint8_t>(0xFF << unused);
  string->type = kTagBitString;
}

Asn1String* Asn1BitStringDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                                int64_t available) {
  return Asn1DecodeInto(
      context, slot, [&] { return Asn1BitStringNew(context); },
      [&](Asn1String* string) { Asn1StringFree(context, string); },
      [&](Asn1String* string) {
        const uint8_t* in = *input;
        const Asn1Header header = Asn1ReadHeader(context, &in, &available);
        if (header.tag != kTagBitString) RaiseError(context, err::kAsn1BadTag);
        // A length of zero is refused because the unused-bits octet is always required.
        if (header.length == 0) RaiseError(context, err::kAsn1LengthMismatch);
        Asn1BitStringDecodeContent(context, string, in, static_cast<int>(header.length));
        *input = in + header.length;
      });
}

}  // namespace tavex
