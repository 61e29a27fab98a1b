// Identifier and length octets (X.690 8.1.2, 8.1.3).
#include "engine/signing/asn1/asn1.h"

namespace tavex {
namespace {

// Lengths above this are refused: every count of the layer is a signed
// 32-bit int.
constexpr int64_t kLargestLength = 0x7FFFFFFF;
// More length octets than a 64-bit count holds are malformed.
constexpr int kMostLengthOctets = 8;
// A tag number that would pass this before its last octet is malformed.
constexpr int kLargestTagPrefix = 0xFFFFFF;

// Gives the number of octets the long length form needs. For example, 300 (0x012C) needs 2.
int LengthOctetCount(int length) {
  int count = 0;
  for (unsigned value = static_cast<unsigned>(length); value != 0; value >>= 8) ++count;
  return count;
}

// Gives the number of base-128 octets a high tag number needs. For example, 200 needs 2.
int TagOctetCount(int tag) {
  int count = 0;
  for (unsigned value = static_cast<unsigned>(tag); value != 0; value >>= 7) ++count;
  return count;
}

}  // namespace

// The size is the identifier, any high-tag octets, the length octet, any long-form octets and the
// content. For example, content of 300 under tag 16 gives 1 + 1 + 2 + 300 = 304. A constructed
// value of 2 with no content adds the two end-of-contents octets of the indefinite form.
int Asn1EncodedSize(int constructed, int contentLength, int tag) {
  int size = 1 + contentLength;
  if (tag >= 31) size += TagOctetCount(tag);
  size += 1;
  if (contentLength >= 128) size += LengthOctetCount(contentLength);
  if (constructed == 2 && contentLength == 0) size += 2;
  return size;
}

void Asn1PutLength(uint8_t** output, int length) {
  uint8_t* out = *output;
  // Lengths below 128 use one short-form octet. Longer lengths use 0x80 plus an octet count,
  // followed by the big-endian octets.
  if (length < 128) {
    *out++ = static_cast<uint8_t>(length);
  } else {
    const int count = LengthOctetCount(length);
    *out++ = static_cast<uint8_t>(0x80 | count);
    for (int n = count - 1; n >= 0; --n) *out++ = static_cast<uint8_t>(length >> (8 * n));
  }
  *output = out;
}

void Asn1PutHeader(uint8_t** output, int constructed, int length, int tag, int classBits) {
  uint8_t* out = *output;
  uint8_t first = static_cast<uint8_t>(classBits & 0xC0);
  if (constructed) first |= kAsn1Constructed;
  // Tags below 31 fit in the identifier octet. Higher tags set all five low bits and follow with
  // base-128 octets, with the high bit set on every octet but the last. For example, 200 gives 1F
  // 81 48.
  if (tag < 31) {
    *out++ = static_cast<uint8_t>(first | tag);
  } else {
    *out++ = static_cast<uint8_t>(first | 0x1F);
    for (int n = TagOctetCount(tag) - 1; n >= 0; --n) {
      *out++ = static_cast<uint8_t>(((tag >> (7 * n)) & 0x7F) | (n > 0 ? 0x80 : 0));
    }
  }
  *output = out;
  // Writes the indefinite-length marker. The end-of-contents octets counted by Asn1EncodedSize are
  // not written here.
  if (constructed == 2 && length == 0) {
    *(*output)++ = 0x80;
  } else {
    Asn1PutLength(output, length);
  }
}

// Returns 1 and advances *input on success. On failure it returns 0 and leaves *input unmoved. The
// indefinite form reports a length of 0 with *indefinite set.
int Asn1GetLength(const uint8_t** input, int* indefinite, int64_t* length, int64_t available) {
  if (available < 1) return 0;
  const uint8_t* in = *input;
  const uint8_t first = *in++;
  *indefinite = 0;
  if (first == 0x80) {
    *indefinite = 1;
    *length = 0;
  } else if (first < 0x80) {
    *length = first;
  } else {
    const int count = first & 0x7F;
    // More than eight length octets, or fewer octets than the check requires, is refused before
    // any octet is read.
    if (count > kMostLengthOctets || available < count + 2) return 0;
    uint64_t value = 0;
    for (int n = 0; n < count; ++n) value = (value << 8) | *in++;
    // The length must fit the signed 32-bit counts the rest of the layer uses.
    if (value > static_cast<uint64_t>(kLargestLength)) return 0;
    *length = static_cast<int64_t>(value);
  }
  *input = in;
  return 1;
}

int Asn1GetHeader(const uint8_t** input, int64_t* length, int* tag, int* classBits,
                  int64_t available) {
  if (available < 1) return kAsn1Malformed;
  const uint8_t* in = *input;
  const uint8_t first = *in++;
  --available;
  const int constructed = first & kAsn1Constructed;
  *classBits = first & 0xC0;
  int number = first & 0x1F;
  // A high tag number is built seven bits per octet. The size check stops a long run of
  // continuation octets from overflowing number.
  if (number == 31) {
    number = 0;
    for (;;) {
      if (available < 1) return kAsn1Malformed;
      const uint8_t octet = *in++;
      --available;
      number = (number << 7) | (octet & 0x7F);
      if (!(octet & 0x80)) break;
      if (number > kLargestTagPrefix) return kAsn1Malformed;
    }
  }
  if (available < 1) return kAsn1Malformed;
  int indefinite = 0;
  if (!Asn1GetLength(&in, &indefinite, length, available)) return kAsn1Malformed;
  *tag = number;
  *input = in;
  // On success the result is the constructed bit ORed with the indefinite indicator. On failure it
  // is kAsn1Malformed, and *input is unmoved.
  return constructed | indefinite;
}

// Raises on a malformed header. Otherwise *available is reduced by the header octets, and the
// content length must fit what remains. An indefinite length counts as 0 in that check.
Asn1Header Asn1ReadHeader(EngineContext* context, const uint8_t** input, int64_t* available) {
  Asn1Header header{};
  const uint8_t* start = *input;
  header.flags = Asn1GetHeader(input, &header.length, &header.tag, &header.classBits, *available);
  if (header.flags & kAsn1Malformed) RaiseError(context, err::kAsn1BadHeader);
  *available -= *input - start;
  Asn1CheckLength(context, header.length, *available);
  return header;
}

void Asn1CheckLength(EngineContext* context, int64_t length, int64_t available) {
  if (length < 0 || length > available) RaiseError(context, err::kAsn1LengthMismatch);
}

// Bits in ignoreMask are cleared before comparing. For example, masking the constructed bit
// matches both forms of a tag. Empty input never matches.
bool Asn1PeekIdentifier(const uint8_t* input, int64_t available, int identifier, int ignoreMask) {
  return available > 0 && (input[0] & ~ignoreMask) == identifier;
}

}  // namespace tavex
