// Loading indirect objects from the source on demand, and installing the
// objects of object streams.

#include "engine/core/document/document.h"
#include "engine/core/base/owned.h"
#include "engine/core/parse/lexer_detail.h"
#include "engine/core/security/object_crypt.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/xref.h"

namespace tavex {
namespace {

// Marks an entry as being loaded for the length of a load, so that a
// request for it from inside (a stream whose Length refers to the stream
// itself, an object stream listing itself) gets the Null object instead of
// recursing.
struct LoadingMark {
  EngineDocument* document;
  uint32_t number;
  LoadingMark(EngineDocument* d, uint32_t n) : document(d), number(n) {
    document->xrefTable[number].loading = 1;
  }
  ~LoadingMark() {
    if (number < document->xrefCount) document->xrefTable[number].loading = 0;
  }
};

void Install(EngineDocument* document, uint32_t number, CosObject* object, uint16_t generation) {
  XrefEntry& entry = document->xrefTable[number];
  entry.loaded = 1;
  entry.object = object;
  if (object != &document->nullObject) {
    object->indirect = 1;
    object->number = number;
    object->generation = generation;
    object->parent = nullptr;
  }
}

bool IsObjectStream(EngineDocument* document, CosObject* object) {
  if (object->kind != kCosStream) return false;
  CosObject* type = CosDictGetRaw(object, WellKnownAtom(document->context, kNameType));
  return type->kind == kCosName && type->name == WellKnownAtom(document->context, kNameObjStm);
}

CosObject* LoadFromObjectStream(EngineDocument* document, uint32_t number) {
  const int64_t holder = document->xrefTable[number].offset;
  // Only an object stream that is itself an object in use is followed.
  if (holder <= 0 || holder >= document->xrefCount ||
      document->xrefTable[holder].state != kXrefInUse) {
    return &document->nullObject;
  }
  CosLoadIndirect(document, static_cast<uint32_t>(holder));
  const XrefEntry& entry = document->xrefTable[number];
  return entry.loaded ? entry.object : &document->nullObject;
}

// The object at the offset the table gives number, as the file holds it
// (nothing decrypted yet); null when no object of that number starts
// there.
CosObject* ParseFromSource(EngineDocument* document, uint32_t number, uint16_t& generation) {
  EngineContext* context = document->context;
  EngineStream* source = document->sourceStream;
  const int64_t offset = document->xrefTable[number].offset;
  if (!source || offset < 0 || offset >= StreamGetSize(source)) return nullptr;
  StreamSeek(source, static_cast<uint32_t>(offset));
  Lexer lexer = LexerOpen(document, source);
  ScopedToken first{context}, second{context}, keyword{context};
  LexerNextToken(&lexer, &first.token);
  if (first.token.kind != kTokenInteger || static_cast<uint32_t>(first.token.integer) != number) {
    return nullptr;
  }
  LexerNextToken(&lexer, &second.token);
  if (second.token.kind != kTokenInteger) return nullptr;
  LexerNextToken(&lexer, &keyword.token);
  if (!TokenIsKeyword(keyword.token, "obj")) return nullptr;
  generation = static_cast<uint16_t>(second.token.integer);
  return ParseIndirectValue(&lexer);
}

// An object parsed from the source, decrypted and installed; an object
// stream is taken apart instead, and its entry freed. One that holds no
// object is kept as the ordinary stream it then is: the file may reference
// it, and other readers read it as one.
CosObject* LoadParsed(EngineDocument* document, uint32_t number, Owned<CosObject>& object,
                      uint16_t generation) {
  if (document->encrypted) {
    SecurityCryptObject(document, object.get(), number, generation, kCryptDecrypt);
  }
  if (IsObjectStream(document, object.get()) &&
      XrefLoadObjectStream(document, number, object.get())) {
    XrefDeleteEntry(document, number);
    return &document->nullObject;
  }
  Install(document, number, object.get(), generation);
  return object.Release();
}

CosObject* LoadFromSource(EngineDocument* document, uint32_t number) {
  uint16_t generation = 0;
  CosObject* parsed = ParseFromSource(document, number, generation);
  if (!parsed) return &document->nullObject;
  Owned<CosObject> object{parsed};
  return LoadParsed(document, number, object, generation);
}

}  // namespace

CosObject* CosLoadIndirect(EngineDocument* document, uint32_t number) {
  if (number == 0 || number >= document->xrefCount) return &document->nullObject;
  XrefEntry& entry = document->xrefTable[number];
  if (entry.loaded) return entry.object;
  if (entry.state == kXrefFree || entry.loading) return &document->nullObject;
  LoadingMark mark(document, number);
  if (entry.state == kXrefInObjectStream) return LoadFromObjectStream(document, number);
  return LoadFromSource(document, number);
}

bool CosParseIndirect(EngineDocument* document, uint32_t number, ObjectVisitor visitor) {
  if (number == 0 || number >= document->xrefCount) return false;
  const auto show = [&](CosObject* object) {
    if (visitor.visit) visitor.visit(visitor.user, object);
  };
  const XrefEntry& entry = document->xrefTable[number];
  if (entry.loaded) {
    show(entry.object);
    return true;
  }
  if (entry.state == kXrefFree || entry.loading) return false;
  if (entry.state == kXrefInUse) {
    LoadingMark mark(document, number);
    uint16_t generation = 0;
    Owned<CosObject> parsed{ParseFromSource(document, number, generation)};
    if (!parsed.get()) return false;
    // An object stream is taken apart from what was just parsed; one
    // holding nothing is kept as the stream it then is. Anything else is
    // not kept.
    if (!IsObjectStream(document, parsed.get())) {
      show(parsed.get());
    } else if (CosObject* kept = LoadParsed(document, number, parsed, generation);
               kept != &document->nullObject) {
      show(kept);
    }
    return true;
  }
  // Members of object streams are read only by taking their stream apart.
  CosLoadIndirect(document, number);
  if (number >= document->xrefCount) return true;
  const XrefEntry& after = document->xrefTable[number];
  if (after.loaded) show(after.object);
  return after.loaded || after.state == kXrefFree;
}

bool XrefLoadObjectStream(EngineDocument* document, uint32_t holder, CosObject* stream) {
  EngineContext* context = document->context;
  if (stream->kind != kCosStream) RaiseError(context, err::kInvalidObject);
  CosObject* countObject = CosDictGet(stream, WellKnownAtom(context, kNameN));
  CosObject* firstObject = CosDictGet(stream, WellKnownAtom(context, kNameFirst));
  if (countObject->kind != kCosInteger || firstObject->kind != kCosInteger ||
      countObject->integer < 0 || firstObject->integer < 0) {
    RaiseError(context, err::kInvalidObjectStreamDict);
  }
  // Nothing listed, nothing to read: the data are never decoded, and First,
  // which would point past a header of no pairs, is never used.
  if (countObject->integer == 0) return false;
  if (firstObject->integer == 0) RaiseError(context, err::kInvalidObjectStreamDict);

  EngineStream* decoded = stream->stream.filtered ? CosStreamDecode(context, stream) : nullptr;
  Owned<EngineStream> decodedGuard{decoded};
  EngineStream* data = decoded ? decoded : stream->stream.data;
  StreamSeek(data, 0);

  const uint32_t size = StreamGetSize(data);
  const auto count = static_cast<uint32_t>(countObject->integer);
  const auto first = static_cast<uint32_t>(firstObject->integer);
  // Every pair takes at least four bytes ("n o "): N and First must fit
  // the data.
  if (first >= size || count > first / 4 + 1) RaiseError(context, err::kInvalidObjectStreamDict);

  struct Pair {
    uint32_t number;
    uint32_t offset;
  };
  auto* pairs = static_cast<Pair*>(EngineAlloc(context, size_t{count} * sizeof(Pair)));
  Owned<Pair> pairsGuard{context, pairs};

  Lexer lexer = LexerOpen(document, data);
  for (uint32_t i = 0; i < count; ++i) {
    ScopedToken number{context}, offset{context};
    LexerNextToken(&lexer, &number.token);
    LexerNextToken(&lexer, &offset.token);
    if (number.token.kind != kTokenInteger || offset.token.kind != kTokenInteger ||
        number.token.integer < 0 || offset.token.integer < 0) {
      RaiseError(context, err::kInvalidObjectStream);
    }
    pairs[i] = Pair{static_cast<uint32_t>(number.token.integer),
                    static_cast<uint32_t>(offset.token.integer)};
  }

  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = pairs[i].number;
    if (number == 0 || number >= document->xrefCount) continue;
    const XrefEntry& entry = document->xrefTable[number];
    // Only a member that the table places in this very object stream is
    // installed: an older object stream must not bring back an object that
    // a newer revision moved, replaced or deleted, whichever is reached
    // first.
    if (entry.loaded || entry.state != kXrefInObjectStream || entry.offset != holder) continue;
    if (uint64_t{first} + pairs[i].offset >= size) continue;
    StreamSeek(data, first + pairs[i].offset);
    Owned<CosObject> object{ParseIndirectValue(&lexer)};
    // An object stream never holds another object stream or a stream.
    if (object.get()->kind == kCosStream) continue;
    XrefEntry& target = document->xrefTable[number];
    target.state = kXrefInUse;
    target.generation = 0;
    Install(document, number, object.Release(), 0);
  }
  return true;
}

}  // namespace tavex
