// SEQUENCE framing: opening, the end test and the close, for definite and
// indefinite lengths.
#include "engine/signing/asn1/asn1.h"

namespace tavex {

// Reads a SEQUENCE header at input, points the cursor just past it and lowers *available by the
// header's size. Errors are raised through the context, not returned.
void Asn1SequenceBegin(EngineContext* context, Asn1Cursor* cursor, const uint8_t* input,
                       int64_t* available) {
  cursor->position = input;
  // A negative available count gives an empty window, with limit equal to input, rather than one
  // that ends before it.
  cursor->limit = input + (*available > 0 ? *available : 0);
  int64_t length = 0;
  const int flags =
      Asn1GetHeader(&cursor->position, &length, &cursor->tag, &cursor->classBits, *available);
  if (flags & kAsn1Malformed) RaiseError(context, err::kAsn1BadHeader);
  if (cursor->tag != 16) RaiseError(context, err::kAsn1BadTag);
  *available -= cursor->position - input;
  if (*available < 0) RaiseError(context, err::kAsn1LengthMismatch);
  cursor->headerFlags = flags;
  // Only the exact constructed-plus-indefinite flag set takes the indefinite path. Its content
  // runs to the end of what is available and is closed later by a 00 00 pair.
  if (flags == (kAsn1Constructed | kAsn1Indefinite)) {
    cursor->remaining = *available;
  } else {
    Asn1CheckLength(context, length, *available);
    cursor->remaining = length;
  }
  cursor->endOfContents = 0;
  cursor->elementStart = cursor->position;
}

// Returns 1 and steps past a 00 00 pair, and also returns 1 when nothing is left. A single
// remaining byte can never hold the pair, so that case returns 0.
int Asn1SkipEndOfContents(const uint8_t** input, int64_t available) {
  if (available <= 0) return 1;
  if (available == 1) return 0;
  if ((*input)[0] == 0 && (*input)[1] == 0) {
    *input += 2;
    return 1;
  }
  return 0;
}

namespace {

bool IsIndefinite(const Asn1Cursor* cursor) { return cursor->headerFlags & kAsn1Indefinite; }

}  // namespace

// For a definite length this is true once remaining reaches zero. For an indefinite one it
// consumes the end pair if present and records that in endOfContents, so Asn1SequenceEnd does not
// expect the pair again.
int Asn1SequenceAtEnd(Asn1Cursor* cursor) {
  if (!IsIndefinite(cursor)) return cursor->remaining <= 0;
  const uint8_t* before = cursor->position;
  cursor->endOfContents = Asn1SkipEndOfContents(&cursor->position, cursor->remaining);
  cursor->remaining -= cursor->position - before;
  return cursor->endOfContents;
}

void Asn1SequenceEnd(EngineContext* context, Asn1Cursor* cursor, const uint8_t** input) {
  if (IsIndefinite(cursor)) {
    if (!cursor->endOfContents) {
      if (cursor->remaining < 2 || cursor->position[0] != 0 || cursor->position[1] != 0) {
        RaiseError(context, err::kAsn1Other);
      }
      cursor->position += 2;
      cursor->remaining -= 2;
    }
  } else if (cursor->remaining != 0) {
    RaiseError(context, err::kAsn1Other);
  }
  if (cursor->remaining < 0) RaiseError(context, err::kAsn1Other);
  *input = cursor->position;
}

}  // namespace tavex
