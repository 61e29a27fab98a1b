// The general string record and the tagged, masked and constructed string
// decoders.
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/asn1/asn1_types.h"

namespace tavex {
namespace {

// Constructed strings nest segments inside segments; deeper nesting than
// this is refused (0x50003) so hostile input cannot exhaust the stack.
constexpr int kMostStringNesting = 8;

// Type bits of the tags a masked decoder may accept (0: never accepted).
constexpr int kTagTypeBits[32] = {
    0,      0,      0,      0x0400, 0x0200, 0,      0,      0x1000,  // 0-7
    0x1000, 0x1000, 0x1000, 0x1000, 0x2000, 0x1000, 0x1000, 0x1000,  // 8-15
    0,      0,      0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0,       // 16-23
    0,      0x0020, 0x0040, 0x0080, 0x0100, 0x1000, 0x0800, 0x1000,  // 24-31
};

// The text types of a name attribute value.
constexpr int kTextStringMask = 0x3D16;

// Wipes the content and the zero byte after it before freeing. Data is cleared so that a later
// release finds nothing to free.
void ReleaseData(EngineContext* context, Asn1String* string) {
  if (string->data) SecureZero(string->data, static_cast<size_t>(string->length) + 1);
  EngineFree(context, string->data);
  string->data = nullptr;
}

// Copies content into the string, with a zero byte after it; the buffer is
// kept when it is long enough.
void StorePrimitive(EngineContext* context, Asn1String* string, const uint8_t* content,
                    int length) {
  // Empty content leaves data null, with no trailing zero byte.
  if (length == 0) {
    ReleaseData(context, string);
    string->length = 0;
    return;
  }
  // The new buffer is allocated before the old one is released, so a failed allocation leaves the
  // string unchanged.
  if (!string->data || string->length < length) {
    auto* data = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(length) + 1));
    ReleaseData(context, string);
    string->data = data;
  }
  std::memcpy(string->data, content, static_cast<size_t>(length));
  string->data[length] = 0;
  string->length = length;
}

// Builds a cursor over the content of an element whose header was already read. Indefinite content
// runs to the end of what is available, definite content to the stated length, and limit marks
// that end.
Asn1Cursor ContentCursor(const uint8_t* content, const Asn1Header& header, int64_t available) {
  Asn1Cursor cursor{};
  cursor.position = content;
  cursor.headerFlags = header.flags;
  cursor.tag = header.tag;
  cursor.classBits = header.classBits;
  cursor.remaining = (header.flags & kAsn1Indefinite) ? available : header.length;
  cursor.limit = content + cursor.remaining;
  cursor.elementStart = content;
  return cursor;
}

// CollateAt and DecodeTaggedAt call each other, one level of segment nesting per round.
void CollateAt(EngineContext* context, Asn1String* string, Asn1Cursor* cursor, int depth);

// Decodes one string element under tag into the slot's string or a new one. Depth counts the
// constructed layers that enclose this element.
Asn1String* DecodeTaggedAt(EngineContext* context, Asn1String** slot, const uint8_t** input,
                           int64_t available, int classBits, int tag, int depth) {
  (void)classBits;  // the class octet bits are not compared
  return Asn1DecodeInto(
      context, slot, [&] { return Asn1StringNewDefault(context); },
      [&](Asn1String* string) { Asn1StringFree(context, string); },
      [&](Asn1String* string) {
        const uint8_t* in = *input;
        const Asn1Header header = Asn1ReadHeader(context, &in, &available);
        if (header.tag != tag) RaiseError(context, err::kAsn1BadTag);
        // The constructed form joins its segments. A top-level call starts at depth 0, and each
        // constructed layer passes depth + 1 to its segments. So a constructed element at depth 8
        // is refused, and at most eight constructed layers can nest.
        if (header.flags & kAsn1Constructed) {
          if (depth >= kMostStringNesting) RaiseError(context, err::kAsn1BadHeader);
          Asn1Cursor cursor = ContentCursor(in, header, available);
          CollateAt(context, string, &cursor, depth + 1);
          in = cursor.position;
        } else {
          StorePrimitive(context, string, in, static_cast<int>(header.length));
          in += header.length;
        }
        // Type takes the requested tag, which the check above made equal to the tag read.
        string->type = tag;
        *input = in;
      });
}

void CollateAt(EngineContext* context, Asn1String* string, Asn1Cursor* cursor, int depth) {
  if (!string) RaiseError(context, err::kAsn1InvalidObject);
  // Segments carry the string's own universal tag; under an implicit
  // context tag (the encrypted content of PKCS#7) they are OCTET STRINGs.
  const int segmentTag = cursor->classBits == kAsn1Universal ? cursor->tag : kTagOctetString;
  // One segment record is reused for every segment: DecodeTaggedAt overwrites it in place through
  // the slot, and its bytes are appended to joined.
  Asn1String* segment = Asn1StringNewDefault(context);
  Asn1Buffer* joined = nullptr;
  EngineFinally(
      context,
      [&] {
        joined = Asn1BufferNew(context);
        // Loops until the definite length is used up or an end pair is met. Asn1SequenceEnd then
        // checks that the framing closed properly.
        while (!Asn1SequenceAtEnd(cursor)) {
          Asn1DecodeMember(cursor, [&](const uint8_t** in, int64_t available) {
            return DecodeTaggedAt(context, &segment, in, available, kAsn1Universal, segmentTag,
                                  depth);
          });
          const int before = joined->length;
          Asn1BufferSetLength(joined, before + segment->length);
          if (segment->length > 0) {
            std::memcpy(joined->data + before, segment->data, static_cast<size_t>(segment->length));
          }
        }
        // Only the cursor's own position matters afterwards; end is a local the close writes into.
        const uint8_t* end = cursor->position;
        Asn1SequenceEnd(context, cursor, &end);
        // The joined bytes become the string's, with the usual zero after them.
        const int total = joined->length;
        Asn1BufferSetLength(joined, total + 1);
        joined->data[total] = 0;
        // Ownership of the buffer's bytes passes to the string. Clearing the buffer fields keeps
        // Asn1BufferFree from freeing them a second time.
        ReleaseData(context, string);
        string->data = joined->data;
        string->length = total;
        joined->data = nullptr;
        joined->capacity = 0;
        joined->length = 0;
      },
      [&] {
        Asn1BufferFree(joined);
        Asn1StringFree(context, segment);
      });
}

}  // namespace

// Starts empty: no data, zero length and zero flags.
Asn1String* Asn1StringNew(EngineContext* context, int type) {
  auto* string = static_cast<Asn1String*>(EngineAlloc(context, sizeof(Asn1String)));
  *string = Asn1String{type, nullptr, 0, 0};
  return string;
}

// The default type is OCTET STRING.
Asn1String* Asn1StringNewDefault(EngineContext* context) {
  return Asn1StringNew(context, kTagOctetString);
}

void Asn1StringFree(EngineContext* context, Asn1String* string) {
  if (!string) return;
  ReleaseData(context, string);
  EngineFree(context, string);
}

void Asn1StringSet(EngineContext* context, Asn1String* string, const void* bytes, int length) {
  // A negative length means bytes is zero-terminated text, and strlen gives its length.
  if (length < 0) {
    if (!bytes) RaiseError(context, err::kAsn1InvalidObject);
    length = static_cast<int>(std::strlen(static_cast<const char*>(bytes)));
  }
  // The buffer is reused when it is large enough. With null bytes only the length is set: nothing
  // is copied and no zero byte is written.
  if (!string->data || string->length < length) {
    auto* data = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(length) + 1));
    ReleaseData(context, string);
    string->data = data;
  }
  string->length = length;
  if (bytes) {
    std::memcpy(string->data, bytes, static_cast<size_t>(length));
    string->data[length] = 0;
  }
}

// Copies type, content and flags into a new string, and a source without data copies as empty. If
// the copy fails, the new string is freed.
Asn1String* Asn1StringDup(EngineContext* context, const Asn1String* string) {
  if (!string) return nullptr;
  Asn1String* copy = Asn1StringNew(context, string->type);
  EngineTry(
      context, [&] { Asn1StringSet(context, copy, string->data, string->data ? string->length : 0); },
      [&] { Asn1StringFree(context, copy); });
  copy->flags = string->flags;
  return copy;
}

// Orders by length first, then by content bytes, then by type. So a 2-byte string sorts before any
// 3-byte one, and equal bytes under different types still differ.
int Asn1StringCompare(const Asn1String* a, const Asn1String* b) {
  if (a->length != b->length) return a->length - b->length;
  if (a->length > 0) {
    const int bytes = std::memcmp(a->data, b->data, static_cast<size_t>(a->length));
    if (bytes != 0) return bytes;
  }
  return a->type - b->type;
}

int Asn1StringEncodeTagged(const Asn1String* string, uint8_t** output, int tag, int classBits) {
  if (!string) return 0;
  // BIT STRING goes to its own encoder, whatever class was asked for.
  if (tag == kTagBitString) return Asn1BitStringEncode(string, output);
  // Only the SEQUENCE and SET tags get the constructed bit. Any other tag writes the content as
  // one primitive block.
  const int constructed = (tag == kTagSequence || tag == kTagSet) ? 1 : 0;
  const int total = Asn1EncodedSize(constructed, string->length, tag);
  if (output) {
    Asn1PutHeader(output, constructed, string->length, tag, classBits);
    if (string->length > 0) std::memcpy(*output, string->data, static_cast<size_t>(string->length));
    *output += string->length;
  }
  return total;
}

Asn1String* Asn1StringDecodeTagged(EngineContext* context, Asn1String** slot,
                                   const uint8_t** input, int64_t available, int classBits,
                                   int tag) {
  return DecodeTaggedAt(context, slot, input, available, classBits, tag, 0);
}

// Starts at depth 1, the same depth a top-level constructed string reaches through DecodeTaggedAt.
void Asn1StringCollate(EngineContext* context, Asn1String* string, Asn1Cursor* cursor) {
  CollateAt(context, string, cursor, 1);
}

Asn1String* Asn1StringDecodeMasked(EngineContext* context, Asn1String** slot,
                                   const uint8_t** input, int64_t available, int mask) {
  return Asn1DecodeInto(
      context, slot, [&] { return Asn1StringNewDefault(context); },
      [&](Asn1String* string) { Asn1StringFree(context, string); },
      [&](Asn1String* string) {
        const uint8_t* in = *input;
        int64_t left = available;
        const Asn1Header header = Asn1ReadHeader(context, &in, &left);
        // Tags of 32 and above fall outside the table and are refused. So is any tag whose type
        // bits miss the mask.
        if (header.tag >= 32 || !(kTagTypeBits[header.tag] & mask)) {
          RaiseError(context, err::kAsn1BadHeader);
        }
        // BIT STRING is decoded again from the original input by its own decoder, which advances
        // *input itself. The header read here is discarded.
        if (header.tag == kTagBitString) {
          Asn1BitStringDecode(context, &string, input, available);
          return;
        }
        // Every other accepted tag is stored as primitive content and keeps its own tag as the
        // type.
        StorePrimitive(context, string, in, static_cast<int>(header.length));
        string->type = header.tag;
        *input = in + header.length;
      });
}

// Encodes under whatever tag the string holds, as the masked decode left it.
int Asn1TextStringEncode(const Asn1String* string, uint8_t** output) {
  return string ? Asn1StringEncodeTagged(string, output, string->type, kAsn1Universal) : 0;
}

Asn1String* Asn1TextStringDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                                 int64_t available) {
  return Asn1StringDecodeMasked(context, slot, input, available, kTextStringMask);
}

void* Asn1OctetStringUnpack(EngineContext* context, const Asn1String* octets, Asn1Decoder decoder) {
  // The decoder is bounded by the octets' own length. The string itself is not changed.
  const uint8_t* in = octets->data;
  return decoder(context, &in, octets->length);
}

// The families that are plain strings under their own tag.
#define TAVEX_PLAIN_STRING_FAMILY(Name, tag)                                                   \
  Asn1String* Name##New(EngineContext* context) { return Asn1StringNew(context, tag); }          \
  void Name##Free(EngineContext* context, Asn1String* string) {                               \
    Asn1StringFree(context, string);                                                          \
  }                                                                                           \
  int Name##Encode(const Asn1String* string, uint8_t** output) {                              \
    return Asn1StringEncodeTagged(string, output, tag, kAsn1Universal);                       \
  }                                                                                           \
  Asn1String* Name##Decode(EngineContext* context, Asn1String** slot, const uint8_t** input,  \
                           int64_t available) {                                               \
    return Asn1StringDecodeTagged(context, slot, input, available, kAsn1Universal, tag);      \
  }
// Each expansion defines New, Free, Encode and Decode for one tag.
TAVEX_PLAIN_STRING_FAMILY(Asn1OctetString, kTagOctetString)
TAVEX_PLAIN_STRING_FAMILY(Asn1Ia5String, kTagIa5String)
TAVEX_PLAIN_STRING_FAMILY(Asn1BmpString, kTagBmpString)
#undef TAVEX_PLAIN_STRING_FAMILY

}  // namespace tavex
