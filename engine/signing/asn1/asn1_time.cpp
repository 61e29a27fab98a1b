// UTCTime and GeneralizedTime: decoding with the text check, and the Time
// choice between them.
#include <cstring>
#include <iterator>

#include "engine/signing/asn1/asn1_types.h"

namespace tavex {
namespace {

// The inclusive range a two-digit field must fall in.
struct FieldLimit {
  int minimum;
  int maximum;
};

// CC YY MM DD hh mm ss; UTCTime starts at YY.
constexpr FieldLimit kFields[] = {{0, 99}, {0, 99}, {1, 12}, {1, 31}, {0, 23}, {0, 59}, {0, 59}};
// After a + or - zone come offset hours from 0 to 12 and minutes from 0 to 59.
constexpr FieldLimit kZoneFields[] = {{0, 12}, {0, 59}};

// Reads two ASCII digits at *position and advances past them. It fails if fewer than two bytes
// remain, if either byte is not a digit, or if the value is out of range.
bool ReadField(const uint8_t* text, int length, int* position, FieldLimit limit) {
  if (*position + 2 > length) return false;
  const uint8_t high = text[*position];
  const uint8_t low = text[*position + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return false;
  const int value = (high - '0') * 10 + (low - '0');
  *position += 2;
  return value >= limit.minimum && value <= limit.maximum;
}

bool IsZoneStart(uint8_t character) {
  return character == 'Z' || character == '+' || character == '-';
}

// Reads the fields from firstField onward, then an optional zone, and returns 1 only if every byte
// is used. For example, a UTCTime of ten digits for YY MM DD hh mm followed by Z is 11 characters.
// At the seconds field the Z stops the loop at position 10, and reading the Z brings position to
// 11, which equals the length.
int CheckTime(const Asn1String* time, int type, int shortest, int firstField) {
  if (!time || time->type != type || time->length < shortest || !time->data) return 0;
  const uint8_t* text = time->data;
  const int length = time->length;
  int position = 0;
  const int fieldCount = static_cast<int>(std::size(kFields));
  for (int field = firstField; field < fieldCount; ++field) {
    // The seconds may be left out: a zone may stand in their place.
    if (field == fieldCount - 1 && position < length && IsZoneStart(text[position])) break;
    if (!ReadField(text, length, &position, kFields[field])) return 0;
  }
  // Text with no zone at all is accepted once every field has been read.
  if (position == length) return 1;
  const uint8_t zone = text[position++];
  if (zone == 'Z') return position == length ? 1 : 0;
  // Any other byte after the fields, such as a fraction mark, is refused.
  if (zone != '+' && zone != '-') return 0;
  for (const FieldLimit& limit : kZoneFields) {
    if (!ReadField(text, length, &position, limit)) return 0;
  }
  // A signed offset must be exactly four digits and must end the text.
  return position == length ? 1 : 0;
}

// Decodes the text and drops it silently (null, slot emptied) when the
// check fails.
Asn1String* DecodeChecked(EngineContext* context, Asn1String** slot, const uint8_t** input,
                          int64_t available, int tag, int (*check)(const Asn1String*)) {
  // Decoding errors are raised inside this call. Only text that decodes but then fails the check
  // reaches the lines below.
  Asn1String* time = Asn1StringDecodeTagged(context, slot, input, available, kAsn1Universal, tag);
  if (check(time)) return time;
  Asn1StringFree(context, time);
  // The string was freed, so the slot must not keep pointing at it.
  if (slot) *slot = nullptr;
  return nullptr;
}

// Returns 0 and writes nothing when the string holds the other time type.
int EncodeTimeOfType(const Asn1String* time, uint8_t** output, int type) {
  if (!time || time->type != type) return 0;
  return Asn1StringEncodeTagged(time, output, type, kAsn1Universal);
}

}  // namespace

// UTCTime needs at least 11 characters, and its fields start at YY without the century.
int Asn1UtcTimeCheck(const Asn1String* time) { return CheckTime(time, kTagUtcTime, 11, 1); }

// GeneralizedTime needs at least 13 characters, and its fields start with the century.
int Asn1GeneralizedTimeCheck(const Asn1String* time) {
  return CheckTime(time, kTagGeneralizedTime, 13, 0);
}

Asn1String* Asn1UtcTimeNew(EngineContext* context) { return Asn1StringNew(context, kTagUtcTime); }
void Asn1UtcTimeFree(EngineContext* context, Asn1String* time) { Asn1StringFree(context, time); }
int Asn1UtcTimeEncode(const Asn1String* time, uint8_t** output) {
  return EncodeTimeOfType(time, output, kTagUtcTime);
}
Asn1String* Asn1UtcTimeDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                              int64_t available) {
  return DecodeChecked(context, slot, input, available, kTagUtcTime, Asn1UtcTimeCheck);
}

Asn1String* Asn1GeneralizedTimeNew(EngineContext* context) {
  return Asn1StringNew(context, kTagGeneralizedTime);
}
void Asn1GeneralizedTimeFree(EngineContext* context, Asn1String* time) {
  Asn1StringFree(context, time);
}
int Asn1GeneralizedTimeEncode(const Asn1String* time, uint8_t** output) {
  return EncodeTimeOfType(time, output, kTagGeneralizedTime);
}
Asn1String* Asn1GeneralizedTimeDecode(EngineContext* context, Asn1String** slot,
                                      const uint8_t** input, int64_t available) {
  return DecodeChecked(context, slot, input, available, kTagGeneralizedTime,
                       Asn1GeneralizedTimeCheck);
}

// A new Time is a UTCTime until something else is set.
Asn1String* Asn1TimeNew(EngineContext* context) { return Asn1StringNew(context, kTagUtcTime); }
void Asn1TimeFree(EngineContext* context, Asn1String* time) { Asn1StringFree(context, time); }

int Asn1TimeEncode(const Asn1String* time, uint8_t** output) {
  if (!time) return 0;
  if (time->type == kTagUtcTime) return Asn1UtcTimeEncode(time, output);
  if (time->type == kTagGeneralizedTime) return Asn1GeneralizedTimeEncode(time, output);
  // Any other type encodes to nothing.
  return 0;
}

Asn1String* Asn1TimeDecode(EngineContext* context, Asn1String** slot, const uint8_t** input,
                           int64_t available) {
  // Picks the decoder from the identifier at input. If neither time tag is there, this returns
  // null without consuming input or raising an error.
  if (Asn1PeekIdentifier(*input, available, kTagUtcTime, kAsn1Constructed)) {
    return Asn1UtcTimeDecode(context, slot, input, available);
  }
  if (Asn1PeekIdentifier(*input, available, kTagGeneralizedTime, kAsn1Constructed)) {
    return Asn1GeneralizedTimeDecode(context, slot, input, available);
  }
  return nullptr;
}

}  // namespace tavex
