/*
 * Builds, reads, changes and frees a document's Cos objects. Each object comes from the document's
 * pool, zeroed and tied to its document; an indirect one is then registered through XrefRegister,
 * and a failed step hands it back before the error passes on. Arrays, dictionaries and a stream's
 * dictionary hold their items by pointer and become each item's parent, except that an indirect
 * item goes in as a new Reference, which the getters resolve through CosLoadIndirect. The
 * document's own null object stands for every absent value: it is never adopted or freed, and
 * putting it under a key removes the key. CosFree tears down a whole tree without recursion by
 * relinking pending objects through their parent fields.
 */
#include "engine/core/objects/cos.h"

#include <cmath>
#include <cstring>

#include "engine/core/document/content_origin.h"
#include "engine/core/document/document.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/objects/xref.h"
#include "engine/core/objects/cos_detail.h"
#include "engine/core/objects/cos_pool.h"

namespace tavex {
namespace {

// Every field starts at zero, so a new object is direct, has no parent and holds no data until its
// constructor sets its value.
CosObject* NewObject(EngineDocument* document, CosKind kind) {
  CosObject* object = CosPoolTake(document);
  std::memset(object, 0, sizeof(CosObject));
  object->document = document;
  object->kind = kind;
  return object;
}

// Registers a new object when it is to be indirect; a failed registration
// frees the object before the error passes on.
CosObject* Finish(CosObject* object, uint8_t indirect) {
  // Only an indirect object is registered. If registration raises, CosFree releases the object and
  // whatever it already owns, such as a stream's dictionary and data, before the error reaches the
  // caller.
  if (indirect) {
    EngineTry(
        CosContext(object), [&] { XrefRegister(object->document, object); },
        [&] { CosFree(object); });
  }
  return object;
}

void RequireKind(const CosObject* object, uint32_t kinds) {
  // kinds is a bit mask tested with &, so one call can allow several kinds, as kCosInteger |
  // kCosReal does in CosGetNumber.
  if ((object->kind & kinds) == 0) RaiseError(CosContext(object), err::kInvalidObject);
}

// A dictionary operation on a stream works on the stream's dictionary.
CosObject* DictOf(CosObject* object) {
  RequireKind(object, kCosDictOrStream);
  return object->kind == kCosStream ? object->stream.dict : object;
}

const CosObject* DictOf(const CosObject* object) {
  return DictOf(const_cast<CosObject*>(object));
}

// Null is recognised by its address, the document's one nullObject, not by its kind.
bool IsNull(const CosObject* object) { return object == &object->document->nullObject; }

// Checks an item before it goes into a container and turns an indirect item
// into a Reference to it.
CosObject* PrepareItem(CosObject* container, CosObject* item) {
  // An indirect item is never stored itself: the container gets a new Reference to its number and
  // generation, which the caller must free if a later step fails. A direct item that already has a
  // parent raises, so no direct object sits in two containers.
  if (item->document != container->document) {
    RaiseError(CosContext(container), err::kInsertFromOtherDocument);
  }
  if (item->indirect) {
    return CosNewReference(container->document, item->number, item->generation);
  }
  if (item->parent) RaiseError(CosContext(container), err::kInsertWithParent);
  return item;
}

void Adopt(CosObject* container, CosObject* item) {
  // The shared null object never takes a parent.
  if (!IsNull(item)) item->parent = container;
}

// Linear search returning the first match, or -1 when the key is absent; CosDictPut replaces an
// existing key, so each key occurs at most once.
int32_t FindKey(const CosObject* dict, Atom key) {
  for (uint32_t i = 0; i < dict->dict.count; ++i) {
    if (dict->dict.entries[i].key == key) return static_cast<int32_t>(i);
  }
  return -1;
}

CosObject* Resolve(CosObject* object) {
  // Follows one level only, by object number; the generation in the Reference is not consulted
  // here. Any other kind is returned unchanged.
  if (object->kind != kCosReference) return object;
  return CosLoadIndirect(object->document, object->reference.number);
}

// Objects waiting to be freed are chained through their parent field, which
// they no longer need: freeing any tree costs no stack and no allocation.
void PushForFree(CosObject*& head, CosObject* object) {
  // The parent field is overwritten, since a pending object no longer needs it. A null pointer or
  // the null object is skipped, so neither is ever freed.
  if (!object || IsNull(object)) return;
  object->parent = head;
  head = object;
}

// Frees only the object's own memory and pushes its children onto the pending list, so deeply
// nested arrays and dictionaries cost no stack. A Reference has nothing of its own, and freeing it
// leaves its target alone. Each object ends back in the pool.
void FreeShallow(EngineContext* context, CosObject* object, CosObject*& head) {
  switch (object->kind) {
    case kCosString:
      EngineFree(context, object->string.data);
      break;
    case kCosKeyword:
      EngineFree(context, object->keyword);
      break;
    case kCosArray:
      for (uint32_t i = 0; i < object->array.count; ++i) PushForFree(head, object->array.items[i]);
      EngineFree(context, object->array.items);
      break;
    case kCosDict:
      for (uint32_t i = 0; i < object->dict.count; ++i) {
        PushForFree(head, object->dict.entries[i].value);
      }
      EngineFree(context, object->dict.entries);
      break;
    case kCosStream:
      if (object->stream.deflateLater) CosStreamDropDeflate(object);
      if (object->stream.keepsEncoded) ContentOriginDrop(object);
      PushForFree(head, object->stream.dict);
      StreamClose(object->stream.data);
      break;
    default:
      break;
  }
  CosPoolGive(object);
}

}  // namespace

EngineContext* CosContext(const CosObject* object) { return object->document->context; }

CosObject* CosNewInteger(EngineDocument* document, uint8_t indirect, int32_t value) {
  CosObject* object = NewObject(document, kCosInteger);
  object->integer = value;
  return Finish(object, indirect);
}

CosObject* CosNewReal(EngineDocument* document, uint8_t indirect, double value) {
  CosObject* object = NewObject(document, kCosReal);
  object->real = value;
  return Finish(object, indirect);
}

// Always direct, since it is built with indirect 0; the exactness flag is set after construction.
CosObject* CosNewExactReal(EngineDocument* document, double value) {
  CosObject* object = CosNewReal(document, 0, value);
  object->exactReal = 1;
  return object;
}

// A whole number is an exact real with one more flag; CosSetReal clears both flags when the value
// changes.
CosObject* CosNewWholeNumber(EngineDocument* document, double value) {
  CosObject* object = CosNewExactReal(document, value);
  object->wholeNumber = 1;
  return object;
}

CosObject* CosNewBoolean(EngineDocument* document, uint8_t indirect, uint8_t value) {
  CosObject* object = NewObject(document, kCosBoolean);
  object->boolean = value;
  return Finish(object, indirect);
}

CosObject* CosNewName(EngineDocument* document, uint8_t indirect, Atom name) {
  CosObject* object = NewObject(document, kCosName);
  object->name = name;
  return Finish(object, indirect);
}

CosObject* CosNewString(EngineDocument* document, uint8_t indirect, const void* bytes,
                        uint32_t length) {
  CosObject* object = NewObject(document, kCosString);
  // On failure the bare object goes back to the pool directly; no string data was set on it.
  EngineTry(
      document->context, [&] { CosSetString(object, bytes, length); },
      [&] { CosPoolGive(object); });
  return Finish(object, indirect);
}

CosObject* CosNewArray(EngineDocument* document, uint8_t indirect, uint32_t capacity) {
  CosObject* object = NewObject(document, kCosArray);
  if (capacity > 0) {
    EngineTry(
        document->context,
        [&] {
          // The product is taken in size_t, so a large capacity cannot wrap in 32 bits; allocating
          // up front spares later reallocations while appending.
          object->array.items = static_cast<CosObject**>(
              EngineAlloc(document->context, size_t{capacity} * sizeof(CosObject*)));
          object->array.capacity = capacity;
        },
        [&] { CosPoolGive(object); });
  }
  return Finish(object, indirect);
}

CosObject* CosNewDict(EngineDocument* document, uint8_t indirect, uint32_t capacity) {
  CosObject* object = NewObject(document, kCosDict);
  if (capacity > 0) {
    EngineTry(
        document->context,
        [&] {
          object->dict.entries = static_cast<CosDictEntry*>(
              EngineAlloc(document->context, size_t{capacity} * sizeof(CosDictEntry)));
          object->dict.capacity = capacity;
        },
        [&] { CosPoolGive(object); });
  }
  return Finish(object, indirect);
}

CosObject* CosNewStream(EngineDocument* document, uint8_t indirect, uint32_t dictCapacity) {
  return Finish(CosNewDirectStream(document, dictCapacity), indirect);
}

CosObject* CosNewDirectStream(EngineDocument* document, uint32_t dictCapacity) {
  // The dictionary is made first and freed if the stream cannot be built around it.
  CosObject* dict = CosNewDict(document, 0, dictCapacity);
  return EngineTry(
      document->context, [&] { return CosNewStreamFromDict(dict); }, [&] { CosFree(dict); });
}

CosObject* CosNewStreamFromDict(CosObject* dict) {
  if (dict->kind != kCosDict) RaiseError(CosContext(dict), err::kInvalidObject);
  EngineDocument* document = dict->document;
  CosObject* object = NewObject(document, kCosStream);
  // The new stream owns the dictionary through its parent link and starts with an empty Memory
  // stream as its data.
  EngineTry(
      document->context,
      [&] { object->stream.data = StreamNewMemory(document->context, 0); },
      [&] { CosPoolGive(object); });
  object->stream.dict = dict;
  dict->parent = object;
  return object;
}

CosObject* CosNewReference(EngineDocument* document, uint32_t number, uint16_t generation) {
  // References, keywords, delimiters and end-of-file markers take no indirect flag and are never
  // registered.
  CosObject* object = NewObject(document, kCosReference);
  object->reference.number = number;
  object->reference.generation = generation;
  return object;
}

CosObject* CosNewKeyword(EngineDocument* document, const char* text) {
  CosObject* object = NewObject(document, kCosKeyword);
  const size_t length = std::strlen(text);
  object->keyword = static_cast<char*>(EngineTry(
      document->context, [&] { return EngineAlloc(document->context, length + 1); },
      [&] { CosPoolGive(object); }));
  std::memcpy(object->keyword, text, length + 1);
  return object;
}

CosObject* CosNewDelimiter(EngineDocument* document, uint32_t code) {
  CosObject* object = NewObject(document, kCosDelimiter);
  object->delimiter = code;
  return object;
}

CosObject* CosNewEndOfFile(EngineDocument* document) {
  return NewObject(document, kCosEndOfFile);
}

CosKind CosGetKind(const CosObject* object) { return object->kind; }
uint8_t CosIsIndirect(const CosObject* object) { return object->indirect; }
CosObject* CosGetNull(EngineDocument* document) { return &document->nullObject; }

uint32_t CosGetObjectNumber(const CosObject* object) {
  if (!object->indirect) RaiseError(CosContext(object), err::kDirectObject);
  return object->number;
}

uint16_t CosGetGeneration(const CosObject* object) {
  if (!object->indirect) RaiseError(CosContext(object), err::kDirectObject);
  return object->generation;
}

int32_t CosGetInteger(const CosObject* object) {
  RequireKind(object, kCosInteger);
  return object->integer;
}

void CosSetInteger(CosObject* object, int32_t value) {
  RequireKind(object, kCosInteger);
  object->integer = value;
}

double CosGetReal(const CosObject* object) {
  RequireKind(object, kCosReal);
  return object->real;
}

void CosSetReal(CosObject* object, double value) {
  RequireKind(object, kCosReal);
  object->real = value;
  object->exactReal = 0;
  object->wholeNumber = 0;
}

double CosGetNumber(const CosObject* object) {
  RequireKind(object, kCosInteger | kCosReal);
  return object->kind == kCosInteger ? object->integer : object->real;
}

bool CosGetWholeNumber(const CosObject* object, int64_t& value) {
  if (object->kind == kCosInteger) {
    value = object->integer;
    return true;
  }
  if (object->kind != kCosReal) return false;
  // Integers always answer. A real answers only if it is finite, integral, below 2^63 in magnitude
  // and outside the int32 range, that is, only for whole values an integer object cannot hold: 3e9
  // gives true and 3000000000, while 5.0, 1.5 and NaN give false (NaN fails the first test because
  // the comparison is false).
  constexpr double kTwoTo63 = 9223372036854775808.0;
  const double real = object->real;
  if (!(std::fabs(real) < kTwoTo63) || std::trunc(real) != real ||
      (real >= INT32_MIN && real <= INT32_MAX)) {
    return false;
  }
  value = static_cast<int64_t>(real);
  return true;
}

uint8_t CosGetBoolean(const CosObject* object) {
  RequireKind(object, kCosBoolean);
  return object->boolean;
}

void CosSetBoolean(CosObject* object, uint8_t value) {
  RequireKind(object, kCosBoolean);
  object->boolean = value;
}

Atom CosGetName(const CosObject* object) {
  RequireKind(object, kCosName);
  return object->name;
}

void CosSetName(CosObject* object, Atom name) {
  RequireKind(object, kCosName);
  object->name = name;
}

const uint8_t* CosGetString(const CosObject* object, uint32_t& length) {
  RequireKind(object, kCosString);
  length = object->string.length;
  return object->string.data;
}

void CosSetString(CosObject* object, const void* bytes, uint32_t length) {
  RequireKind(object, kCosString);
  EngineContext* context = CosContext(object);
  uint8_t* data = nullptr;
  // The new bytes are allocated and copied before the old data is freed, so a failed allocation
  // keeps the old string and the source may be the object's own data. Length 0 stores a null
  // pointer.
  if (length > 0) {
    data = static_cast<uint8_t*>(EngineAlloc(context, length));
    std::memcpy(data, bytes, length);
  }
  EngineFree(context, object->string.data);
  object->string.data = data;
  object->string.length = length;
}

uint32_t CosStringGetLength(const CosObject* object) {
  RequireKind(object, kCosString);
  return object->string.length;
}

uint8_t CosStringIsHex(const CosObject* object) {
  RequireKind(object, kCosString);
  return object->string.hex;
}

void CosStringSetHex(CosObject* object, uint8_t hex) {
  RequireKind(object, kCosString);
  object->string.hex = hex;
}

const char* CosGetKeyword(const CosObject* object) {
  RequireKind(object, kCosKeyword);
  return object->keyword;
}

uint32_t CosGetDelimiter(const CosObject* object) {
  RequireKind(object, kCosDelimiter);
  return object->delimiter;
}

uint32_t CosArrayCount(const CosObject* array) {
  RequireKind(array, kCosArray);
  return array->array.count;
}

uint32_t CosArrayAppend(CosObject* array, CosObject* item) {
  RequireKind(array, kCosArray);
  return CosArrayInsert(array, item, array->array.count);
}

uint32_t CosArrayInsert(CosObject* array, CosObject* item, uint32_t index) {
  RequireKind(array, kCosArray);
  EngineContext* context = CosContext(array);
  // PrepareItem runs first, so a bad item raises before the array changes.
  CosObject* stored = PrepareItem(array, item);
  auto& a = array->array;
  if (a.count == a.capacity) {
    EngineTry(
        context,
        [&] {
          const uint32_t capacity = GrowCapacity(a.capacity);
          a.items = static_cast<CosObject**>(
              EngineRealloc(context, a.items, size_t{capacity} * sizeof(CosObject*)));
          a.capacity = capacity;
        },
        [&] {
          // Only a Reference made by PrepareItem is freed; the caller's item stays the caller's.
          if (stored != item) CosFree(stored);
        });
  }
  // An index past the end appends. Otherwise the tail moves up one slot: with 3 items and index 1,
  // items 1 and 2 move to 2 and 3.
  if (index >= a.count) {
    index = a.count;
  } else {
    std::memmove(a.items + index + 1, a.items + index, (a.count - index) * sizeof(CosObject*));
  }
  a.items[index] = stored;
  ++a.count;
  Adopt(array, stored);
  return index;
}

CosObject* CosArrayGet(CosObject* array, uint32_t index) {
  // Resolves a Reference; CosArrayGetRaw returns what is stored. An index past the end gives the
  // null object, not an error.
  return Resolve(CosArrayGetRaw(array, index));
}

CosObject* CosArrayGetRaw(CosObject* array, uint32_t index) {
  RequireKind(array, kCosArray);
  if (index >= array->array.count) return CosGetNull(array->document);
  return array->array.items[index];
}

void CosArrayRemove(CosObject* array, uint32_t index) {
  RequireKind(array, kCosArray);
  auto& a = array->array;
  // An index past the end is ignored. The removed item is freed, so a pointer the caller held to
  // it is no longer valid.
  if (index >= a.count) return;
  CosObject* item = a.items[index];
  std::memmove(a.items + index, a.items + index + 1, (a.count - index - 1) * sizeof(CosObject*));
  --a.count;
  item->parent = nullptr;
  CosFree(item);
}

void CosArrayClear(CosObject* array) {
  RequireKind(array, kCosArray);
  auto& a = array->array;
  for (uint32_t i = 0; i < a.count; ++i) CosFree(a.items[i]);
  EngineFree(CosContext(array), a.items);
  // With capacity back at 0, the next insert grows the storage from GrowCapacity(0).
  a.items = nullptr;
  a.count = 0;
  a.capacity = 0;
}

uint32_t CosDictCount(const CosObject* dict) { return DictOf(dict)->dict.count; }

void CosDictGetEntry(CosObject* dict, uint32_t index, Atom& key, CosObject*& value) {
  CosObject* d = DictOf(dict);
  // Unlike the array getters, a bad index raises here.
  if (index >= d->dict.count) RaiseError(CosContext(dict), err::kArrayBounds);
  key = d->dict.entries[index].key;
  value = d->dict.entries[index].value;
}

void CosDictPut(CosObject* dict, Atom key, CosObject* value) {
  CosObject* d = DictOf(dict);
  // The document check comes first, so another document's null raises instead of removing the key.
  if (value->document != d->document) {
    RaiseError(CosContext(dict), err::kInsertFromOtherDocument);
  }
  if (IsNull(value)) {
    CosDictRemove(d, key);
    return;
  }
  EngineContext* context = CosContext(d);
  CosObject* stored = PrepareItem(d, value);
  auto& entries = d->dict;
  const int32_t existing = FindKey(d, key);
  // An existing key keeps its place and takes the new value; the old value is freed. A new key is
  // appended, so entries stay in insertion order.
  if (existing >= 0) {
    CosObject* old = entries.entries[existing].value;
    entries.entries[existing].value = stored;
    Adopt(d, stored);
    old->parent = nullptr;
    CosFree(old);
    return;
  }
  if (entries.count == entries.capacity) {
    EngineTry(
        context,
        [&] {
          const uint32_t capacity = GrowCapacity(entries.capacity);
          entries.entries = static_cast<CosDictEntry*>(
              EngineRealloc(context, entries.entries, size_t{capacity} * sizeof(CosDictEntry)));
          entries.capacity = capacity;
        },
        [&] {
          if (stored != value) CosFree(stored);
        });
  }
  entries.entries[entries.count++] = CosDictEntry{key, stored};
  Adopt(d, stored);
}

CosObject* CosDictGet(CosObject* dict, Atom key) { return Resolve(CosDictGetRaw(dict, key)); }

CosObject* CosDictGetRaw(CosObject* dict, Atom key) {
  // Any waiting compression is settled first, so the entries read are the ones after it.
  CosStreamSettle(dict);
  CosObject* d = DictOf(dict);
  const int32_t index = FindKey(d, key);
  return index < 0 ? CosGetNull(d->document) : d->dict.entries[index].value;
}

void CosDictRemove(CosObject* dict, Atom key) {
  CosObject* d = DictOf(dict);
  const int32_t index = FindKey(d, key);
  if (index < 0) return;
  auto& entries = d->dict;
  CosObject* value = entries.entries[index].value;
  std::memmove(entries.entries + index, entries.entries + index + 1,
               (entries.count - index - 1) * sizeof(CosDictEntry));
  --entries.count;
  value->parent = nullptr;
  CosFree(value);
}

void CosDictClear(CosObject* dict) {
  CosObject* d = DictOf(dict);
  for (uint32_t i = 0; i < d->dict.count; ++i) CosFree(d->dict.entries[i].value);
  EngineFree(CosContext(d), d->dict.entries);
  d->dict.entries = nullptr;
  d->dict.count = 0;
  d->dict.capacity = 0;
}

CosObject* CosStreamGetDict(const CosObject* stream) {
  RequireKind(stream, kCosStream);
  return stream->stream.dict;
}

EngineStream* CosStreamGetData(const CosObject* stream) {
  RequireKind(stream, kCosStream);
  // Settled first, so the returned data includes a waiting compression.
  CosStreamSettle(stream);
  return stream->stream.data;
}

uint8_t CosStreamIsFiltered(const CosObject* stream) {
  RequireKind(stream, kCosStream);
  return stream->stream.filtered;
}

void CosStreamUpdateFiltered(CosObject* stream) {
  RequireKind(stream, kCosStream);
  EngineContext* context = CosContext(stream);
  CosObject* filter = CosDictGet(stream, WellKnownAtom(context, kNameFilter));
  // Filter wins over F. The stream counts as filtered for a name or a non-empty array: Filter []
  // gives 0.
  if (IsNull(filter)) filter = CosDictGet(stream, WellKnownAtom(context, kNameF));
  stream->stream.filtered =
      filter->kind == kCosName || (filter->kind == kCosArray && filter->array.count > 0);
}

void CosFree(CosObject* object) {
  // A null pointer or the null object is ignored. For [<< /a 1 >>] the array is freed and pushes
  // the dictionary, which is freed and pushes the integer, which is freed last.
  if (!object || IsNull(object)) return;
  EngineContext* context = CosContext(object);
  CosObject* head = nullptr;
  PushForFree(head, object);
  while (head) {
    CosObject* next = head;
    head = next->parent;
    FreeShallow(context, next, head);
  }
}

}  // namespace tavex
