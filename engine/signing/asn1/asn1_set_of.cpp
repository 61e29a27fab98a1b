// SET OF and SEQUENCE OF over a pointer stack, with DER sorting of SET OF
// members, and the general duplicate.
#include <algorithm>
#include <cstring>

#include "engine/core/base/secure_zero.h"
#include "engine/signing/asn1/asn1_types.h"

namespace tavex {
namespace {

// One member's encoding inside the content buffer: where it starts and how many bytes it takes.
struct EncodingNote {
  const uint8_t* start;
  int length;
};

// Writes the members in sorted order over the content they were written to.
void SortWritten(EngineContext* context, uint8_t* content, int contentLength,
                 const Asn1Stack* stack, Asn1Encoder encoder) {
  // Members are first encoded in stack order straight into content, noting where each lands. The
  // notes are then sorted, copied back to back into scratch, and scratch is copied over content.
  // Content must already have room for contentLength bytes.
  const int count = stack->count;
  auto* notes =
      static_cast<EncodingNote*>(EngineAlloc(context, sizeof(EncodingNote) * static_cast<size_t>(count)));
  uint8_t* scratch = nullptr;
  EngineFinally(
      context,
      [&] {
        uint8_t* out = content;
        for (int n = 0; n < count; ++n) {
          notes[n].start = out;
          notes[n].length = encoder(stack->items[n], &out);
        }
        // Sorting notes instead of bytes lets members of different lengths trade places. For
        // example, an encoding starting 30 moves ahead of one starting 31.
        std::sort(notes, notes + count, [](const EncodingNote& a, const EncodingNote& b) {
          return Asn1CompareEncodings(a.start, a.length, b.start, b.length) < 0;
        });
        scratch = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(contentLength)));
        uint8_t* sorted = scratch;
        for (int n = 0; n < count; ++n) {
          std::memcpy(sorted, notes[n].start, static_cast<size_t>(notes[n].length));
          sorted += notes[n].length;
        }
        std::memcpy(content, scratch, static_cast<size_t>(contentLength));
      },
      [&] {
        // Scratch held copies of member encodings, so it is wiped before it is freed. It is still
        // null if the work stopped before it was allocated.
        if (scratch) SecureZero(scratch, static_cast<size_t>(contentLength));
        EngineFree(context, scratch);
        EngineFree(context, notes);
      });
}

}  // namespace

// Compares as unsigned bytes over the common prefix; when one is a prefix of the other, the
// shorter comes first. For example, 02 01 05 against 02 01 05 00 matches on three bytes and
// returns 3 - 4 = -1.
int Asn1CompareEncodings(const uint8_t* a, int aLength, const uint8_t* b, int bLength) {
  const int shorter = std::min(aLength, bLength);
  if (shorter > 0) {
    const int bytes = std::memcmp(a, b, static_cast<size_t>(shorter));
    if (bytes != 0) return bytes;
  }
  return aLength - bLength;
}

int Asn1SetOfEncode(const Asn1Stack* stack, uint8_t** output, Asn1Encoder encoder, int sort,
                    int classBits, int tag) {
  if (!stack) return 0;
  int contentLength = 0;
  // This first pass, with a null output, only measures. Each encoder must report the same size
  // here as when it writes.
  for (int n = 0; n < stack->count; ++n) contentLength += encoder(stack->items[n], nullptr);
  const int total = Asn1EncodedSize(1, contentLength, tag);
  // Without an output buffer the call only reports the total size, header included.
  if (!output) return total;
  Asn1PutHeader(output, 1, contentLength, tag, classBits);
  // One member needs no ordering, so sorting starts at two members. The header is written with the
  // constructed flag in every case.
  if (sort && stack->count >= 2) {
    // SortWritten does not move *output, so the pointer is advanced here by the content length.
    SortWritten(stack->context, *output, contentLength, stack, encoder);
    *output += contentLength;
  } else {
    for (int n = 0; n < stack->count; ++n) encoder(stack->items[n], output);
  }
  return total;
}

Asn1Stack* Asn1SetOfDecode(EngineContext* context, Asn1Stack** slot, const uint8_t** input,
                           int64_t available, int classBits, int tag, Asn1Decoder decoder,
                           Asn1Destructor destructor) {
  return Asn1DecodeInto(
      context, slot, [&] { return Asn1StackNew(context); },
      [&](Asn1Stack* stack) {
        if (destructor) {
          Asn1StackFreeAll(stack, destructor);
        } else {
          Asn1StackFree(stack);
        }
      },
      [&](Asn1Stack* stack) {
        const uint8_t* in = *input;
        int64_t length = 0;
        int foundTag = 0;
        int foundClass = 0;
        const int flags = Asn1GetHeader(&in, &length, &foundTag, &foundClass, available);
        // Only the top two class bits of classBits are compared with the class that was found.
        if ((flags & kAsn1Malformed) || foundClass != (classBits & 0xC0)) {
          RaiseError(context, err::kAsn1BadHeader);
        }
        if (foundTag != tag) RaiseError(context, err::kAsn1BadTag);
        const int64_t left = available - (in - *input);
        Asn1CheckLength(context, length, left);
        Asn1Cursor cursor{};
        cursor.position = in;
        cursor.headerFlags = flags;
        cursor.tag = foundTag;
        cursor.classBits = foundClass;
        // Indefinite content may run to the end of what is available and stops at the 00 00 pair.
        // Definite content stops at its stated length.
        cursor.remaining = (flags & kAsn1Indefinite) ? left : length;
        const uint8_t* end = in + cursor.remaining;
        while (cursor.position < end && !Asn1SequenceAtEnd(&cursor)) {
          // Each element's decoder is bounded by the content end, not by the whole input.
          void* element = Asn1DecodeMember(&cursor, [&](const uint8_t** at, int64_t) {
            return decoder(context, at, end - *at);
          });
          // An element that fails to be pushed would belong to no one, so it is destroyed here
          // when a destructor was given.
          EngineTry(
              context, [&] { Asn1StackPush(stack, element); },
              [&] {
                if (destructor) destructor(context, element);
              });
        }
        // A definite-length set whose members stop short of the stated end, or run past it, is
        // refused.
        if (!(flags & kAsn1Indefinite) && cursor.position != end) {
          RaiseError(context, err::kAsn1LengthMismatch);
        }
        *input = cursor.position;
      });
}

Asn1Stack* Asn1SequenceOfUnpack(EngineContext* context, const uint8_t* bytes, int length,
                                Asn1Decoder decoder, Asn1Destructor destructor) {
  // Only the local copy in moves, so the caller's pointer stays put. The null slot asks for a new
  // stack.
  const uint8_t* in = bytes;
  return Asn1SetOfDecode(context, nullptr, &in, length, kAsn1Universal, kTagSequence, decoder,
                         destructor);
}

void* Asn1Dup(EngineContext* context, Asn1Encoder encoder, Asn1Decoder decoder, const void* object) {
  // Copies by encoding into a temporary block and decoding that back. One extra byte is allocated,
  // so a zero-size encoding still gets a block.
  const int size = encoder(object, nullptr);
  auto* block = static_cast<uint8_t*>(EngineAlloc(context, static_cast<size_t>(size) + 1));
  void* copy = nullptr;
  EngineFinally(
      context,
      [&] {
        uint8_t* out = block;
        encoder(object, &out);
        const uint8_t* in = block;
        copy = decoder(context, &in, size);
      },
      [&] {
        // The block is wiped before release, as strings are when freed, whether or not the decode
        // succeeded.
        SecureZero(block, static_cast<size_t>(size) + 1);
        EngineFree(context, block);
      });
  return copy;
}

}  // namespace tavex
