// Deep copies of objects, and unique keys in resource dictionaries.
#include <cstdio>
#include <cstring>

#include "engine/core/objects/cos.h"
#include "engine/core/document/document.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/objects/cos_detail.h"

namespace tavex {
namespace {

// Depth is 0 for the object given to CosCopy and grows by one for each container level below it.
CosObject* CopyAt(EngineDocument* target, CosObject* object, uint32_t depth);

// Copies the items of a container into a new one; a failure frees the
// partial copy before the error passes on.
template <class Fill>
CosObject* CopyContainer(CosObject* copy, Fill&& fill) {
  return EngineTry(
      CosContext(copy),
      [&] {
        fill();
        return copy;
      },
      [&] { CosFree(copy); });
}

// Puts copies of the source's values into dest; the caller frees dest on
// failure.
void CopyDictEntries(EngineDocument* target, CosObject* source, CosObject* dest, uint32_t depth) {
  for (uint32_t i = 0; i < source->dict.count; ++i) {
    const CosDictEntry& entry = source->dict.entries[i];
    // Each value is copied before its put; if the put raises, that copy is not yet in dest and is
    // freed here, while dest, with what it already holds, is the caller's to free.
    CosObject* value = CopyAt(target, entry.value, depth + 1);
    EngineTry(
        target->context, [&] { CosDictPut(dest, entry.key, value); }, [&] { CosFree(value); });
  }
}

CosObject* CopyAt(EngineDocument* target, CosObject* object, uint32_t depth) {
  // A chain nested more than kCosMaxNesting levels below the copied object raises
  // kIllegalCosObject before recursing further.
  if (depth > kCosMaxNesting) RaiseError(target->context, err::kIllegalCosObject);
  switch (object->kind) {
    case kCosInteger:
      return CosNewInteger(target, 0, object->integer);
    case kCosReal:
      // Each flag keeps its own constructor, so the copy is written back in the same text form as
      // the source.
      if (object->wholeNumber) return CosNewWholeNumber(target, object->real);
      return object->exactReal ? CosNewExactReal(target, object->real)
                               : CosNewReal(target, 0, object->real);
    case kCosBoolean:
      return CosNewBoolean(target, 0, object->boolean);
    case kCosName:
      return CosNewName(target, 0, object->name);
    case kCosString: {
      CosObject* copy = CosNewString(target, 0, object->string.data, object->string.length);
      copy->string.hex = object->string.hex;
      return copy;
    }
    case kCosKeyword:
      return CosNewKeyword(target, object->keyword);
    case kCosReference:
      // Only the number and generation are copied; the object named is not, and the number is not
      // remapped for the target document.
      return CosNewReference(target, object->reference.number, object->reference.generation);
    case kCosArray: {
      CosObject* copy = CosNewArray(target, 0, object->array.count);
      // The reserved width is carried so the copy pads to the same width when written.
      copy->array.reservedWidth = object->array.reservedWidth;
      return CopyContainer(copy, [&] {
        for (uint32_t i = 0; i < object->array.count; ++i) {
          CosObject* item = CopyAt(target, object->array.items[i], depth + 1);
          EngineTry(
              target->context, [&] { CosArrayAppend(copy, item); }, [&] { CosFree(item); });
        }
      });
    }
    case kCosDict: {
      CosObject* copy = CosNewDict(target, 0, object->dict.count);
      return CopyContainer(copy, [&] { CopyDictEntries(target, object, copy, depth); });
    }
    case kCosStream: {
      // The source is settled first, as the writer does, before its dictionary and data are read.
      CosStreamSettle(object);
      // The copy is a direct stream whatever the source was; besides its dictionary entries and
      // data, only the filtered flag is carried.
      CosObject* copy = CosNewDirectStream(target, object->stream.dict->dict.count);
      return CopyContainer(copy, [&] {
        CopyDictEntries(target, object->stream.dict, copy->stream.dict, depth);
        StreamCopy(object->stream.data, copy->stream.data);
        copy->stream.filtered = object->stream.filtered;
      });
    }
    case kCosDelimiter:
      return CosNewDelimiter(target, object->delimiter);
    case kCosEndOfFile:
      return CosNewEndOfFile(target);
    // Null and any other kind become the target document's null object.
    default:
      return CosGetNull(target);
  }
}

}  // namespace

CosObject* CosCopy(EngineDocument* target, CosObject* object) { return CopyAt(target, object, 0); }

Atom DictAddUniqueKey(EngineDocument* document, CosObject* dict, const char* prefix,
                      uint32_t& counter, CosObject* object) {
  // Only an indirect dictionary or stream is accepted; the key is to hold a reference to it.
  if (!object->indirect || (object->kind & kCosDictOrStream) == 0) {
    RaiseError(document->context, err::kInvalidObject);
  }
  const uint32_t count = CosDictCount(dict);
  // A key already referring to this object by number and generation is returned, and nothing is
  // added.
  for (uint32_t i = 0; i < count; ++i) {
    Atom key;
    CosObject* value;
    CosDictGetEntry(dict, i, key, value);
    if (value->kind == kCosReference && value->reference.number == object->number &&
        value->reference.generation == object->generation) {
      return key;
    }
  }
  Atom key;
  do {
    char name[32];
    // Names are tried as prefix plus counter until one is unused, and the counter advances past
    // each one tried: with prefix Im, counter 3 and Im3 taken, Im4 is returned and the counter is
    // left at 5.
    std::snprintf(name, sizeof name, "%s%u", prefix, counter++);
    key = AtomFromString(document->context, name);
  } while (CosDictGetRaw(dict, key) != CosGetNull(document));
  CosDictPut(dict, key, object);
  return key;
}

}  // namespace tavex
