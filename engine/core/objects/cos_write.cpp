// Objects in PDF syntax, and the exact length of that text.
#include <cstring>

#include "engine/core/base/owned.h"
#include "engine/core/objects/cos.h"
#include "engine/core/document/document.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/base/writers.h"
#include "engine/core/base/writers_detail.h"

namespace tavex {
namespace {

// Lowercase digits, high nibble first: a byte 0x4A is written as 4a.
constexpr char kHexDigits[] = "0123456789abcdef";

// Numbers, booleans, null and references sort below Name and need a blank
// to stay apart from what precedes them.
bool NeedsLeadingBlank(const CosObject* object) { return object->kind < kCosName; }

// A reference to a free entry, or to a number past the table, is what a
// reader takes for null, and is written so.
bool Dangling(const CosObject* reference) {
  // Object number 0 always counts as dangling, as does any number at or past xrefCount.
  const EngineDocument* document = reference->document;
  const uint32_t number = reference->reference.number;
  return number == 0 || number >= document->xrefCount ||
         document->xrefTable[number].state == kXrefFree;
}

// Both walks check the depth at every object, so nesting past kCosMaxNesting raises
// kIllegalCosObject before either walk recurses further.
void CheckDepth(const CosObject* object, uint32_t depth) {
  if (depth > kCosMaxNesting) RaiseError(CosContext(object), err::kIllegalCosObject);
}

void WriteAt(CosObject* object, EngineStream* stream, uint32_t depth);
uint32_t LengthAt(CosObject* object, uint32_t depth);

void WriteString(const CosObject* object, EngineStream* stream) {
  EngineContext* context = CosContext(object);
  const auto& s = object->string;
  // A hex string takes two digits per byte plus the brackets, which is the 2 * length + 2 that
  // LengthAt counts.
  if (s.hex) {
    StreamPutc(stream, '<');
    for (uint32_t i = 0; i < s.length; ++i) {
      const char pair[2] = {kHexDigits[s.data[i] >> 4], kHexDigits[s.data[i] & 15]};
      StreamWrite(stream, pair, 2);
    }
    StreamPutc(stream, '>');
    return;
  }
  StreamPutc(stream, '(');
  // Nothing is escaped for an empty string, which is written as ().
  if (s.length > 0) {
    Owned<char> escaped{context, LiteralEscape(context, s.data, static_cast<int32_t>(s.length))};
    // The escaped body may hold NUL bytes written as \000 only, so its
    // length is the escaped length, not strlen.
    StreamWrite(stream, escaped.get(),
                LiteralEscapedLength(s.data, static_cast<int32_t>(s.length)));
  }
  StreamPutc(stream, ')');
}

void WriteDict(CosObject* dict, EngineStream* stream, uint32_t depth) {
  StreamWrite(stream, "<<", 2);
  // Keys start with a slash, so entries need no separator; a blank goes between key and value only
  // for the kinds NeedsLeadingBlank picks, giving /Count 3 but /Type/Page.
  for (uint32_t i = 0; i < dict->dict.count; ++i) {
    const CosDictEntry& entry = dict->dict.entries[i];
    StreamPutc(stream, '/');
    StreamWriteName(stream, entry.key);
    if (NeedsLeadingBlank(entry.value)) StreamPutc(stream, ' ');
    WriteAt(entry.value, stream, depth + 1);
  }
  StreamWrite(stream, ">>", 2);
}

uint32_t DictLength(CosObject* dict, uint32_t depth) {
  // Four counts << and >>; each entry adds its slash, escaped key, value and optional blank, so
  // <</N 5>> measures 4 + 1 + 1 + 1 + 1 = 8.
  uint32_t length = 4;
  for (uint32_t i = 0; i < dict->dict.count; ++i) {
    const CosDictEntry& entry = dict->dict.entries[i];
    length += 1 + AtomEscapedLength(CosContext(dict), entry.key) + LengthAt(entry.value, depth + 1);
    if (NeedsLeadingBlank(entry.value)) ++length;
  }
  return length;
}

uint32_t ArrayTextLength(CosObject* array, uint32_t depth) {
  // Three counts the opening bracket with its blank and the closing bracket; the first item needs
  // no blank of its own, so [ 1 2] is 3 + 1 + 1 + 1 = 6.
  uint32_t length = 3;
  for (uint32_t i = 0; i < array->array.count; ++i) {
    CosObject* item = array->array.items[i];
    if (i > 0 && NeedsLeadingBlank(item)) ++length;
    length += LengthAt(item, depth + 1);
  }
  return length;
}

void WriteAt(CosObject* object, EngineStream* stream, uint32_t depth) {
  CheckDepth(object, depth);
  switch (object->kind) {
    case kCosName:
      StreamPutc(stream, '/');
      StreamWriteName(stream, object->name);
      break;
    case kCosReference:
      if (Dangling(object)) {
        StreamWrite(stream, "null", 4);
        break;
      }
      StreamWriteInteger(stream, static_cast<int32_t>(object->reference.number));
      StreamPutc(stream, ' ');
      StreamWriteInteger(stream, object->reference.generation);
      StreamWrite(stream, " R", 2);
      break;
    case kCosNull:
      StreamWrite(stream, "null", 4);
      break;
    case kCosInteger:
      StreamWriteInteger(stream, object->integer);
      break;
    case kCosReal:
      // A whole number is tested first, so it is written as an integer's digits even if exactReal
      // is also set.
      if (object->wholeNumber) {
        StreamWriteWholeNumber(stream, object->real);
      } else if (object->exactReal) {
        StreamWriteExactReal(stream, object->real);
      } else {
        StreamWriteReal(stream, object->real);
      }
      break;
    case kCosBoolean:
      if (object->boolean) {
        StreamWrite(stream, "true", 4);
      } else {
        StreamWrite(stream, "false", 5);
      }
      break;
    case kCosString:
      WriteString(object, stream);
      break;
    case kCosArray: {
      StreamWrite(stream, "[ ", 2);
      for (uint32_t i = 0; i < object->array.count; ++i) {
        CosObject* item = object->array.items[i];
        // Items after the first are separated only when NeedsLeadingBlank asks, just as
        // ArrayTextLength counts them.
        if (i > 0 && NeedsLeadingBlank(item)) StreamPutc(stream, ' ');
        WriteAt(item, stream, depth + 1);
      }
      StreamPutc(stream, ']');
      const uint32_t reserved = object->array.reservedWidth;
      // A reserved width pads the array with blanks up to that many bytes, and text already as
      // long or longer gets none; reserved 10 after [ 1 2] adds 4 blanks.
      if (reserved > 0) {
        // The text was measured before writing so that the padding does not
        // depend on the stream telling positions.
        const uint32_t written = ArrayTextLength(object, depth);
        for (uint32_t i = written; i < reserved; ++i) StreamPutc(stream, ' ');
      }
      break;
    }
    case kCosDict:
      WriteDict(object, stream, depth);
      break;
    case kCosStream: {
      // Settled before anything is written, as LengthAt settles before measuring, so both see the
      // same dictionary and data.
      CosStreamSettle(object);
      WriteDict(object->stream.dict, stream, depth);
      // These 8 bytes and the 10 of the closing newline and endstream are the 18 that LengthAt
      // adds to the dictionary and data size.
      StreamWrite(stream, "stream\r\n", 8);
      EngineStream* data = object->stream.data;
      StreamWrite(stream, StreamGetBuffer(data), StreamGetSize(data));
      StreamWrite(stream, "\nendstream", 10);
      break;
    }
    // Keywords, delimiters and end-of-file write nothing, and LengthAt counts 0 for them.
    default:
      break;
  }
}

uint32_t LengthAt(CosObject* object, uint32_t depth) {
  CheckDepth(object, depth);
  switch (object->kind) {
    case kCosName:
      // One byte for the slash.
      return AtomEscapedLength(CosContext(object), object->name) + 1;
    case kCosReference:
      if (Dangling(object)) return 4;
      // Plus 3 for the two blanks and R: 12 0 R is 2 + 1 + 3 = 6.
      return IntegerTextLength(static_cast<int32_t>(object->reference.number)) +
             IntegerTextLength(object->reference.generation) + 3;
    case kCosNull:
      return 4;
    case kCosInteger:
      return IntegerTextLength(object->integer);
    case kCosReal:
      if (object->wholeNumber) return WholeNumberTextLength(object->real);
      return object->exactReal ? ExactRealTextLength(object->real) : RealTextLength(object->real);
    case kCosBoolean:
      return object->boolean ? 4 : 5;
    case kCosString:
      // A literal string is its escaped length plus the two parentheses.
      return object->string.hex
                 ? 2 * object->string.length + 2
                 : LiteralEscapedLength(object->string.data,
                                        static_cast<int32_t>(object->string.length)) +
                       2;
    case kCosArray: {
      const uint32_t length = ArrayTextLength(object, depth);
      // A padded array measures at least its reserved width, matching the blanks WriteAt adds.
      return length < object->array.reservedWidth ? object->array.reservedWidth : length;
    }
    case kCosDict:
      return DictLength(object, depth);
    case kCosStream:
      CosStreamSettle(object);
      return DictLength(object->stream.dict, depth) + StreamGetSize(object->stream.data) + 18;
    default:
      return 0;
  }
}

}  // namespace

// Both entry points start at depth 0, so the writer and the length walk every object at the same
// depth.
void CosWrite(CosObject* object, EngineStream* stream) { WriteAt(object, stream, 0); }

uint32_t CosWrittenLength(CosObject* object) { return LengthAt(object, 0); }

}  // namespace tavex
