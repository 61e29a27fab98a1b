// A page's content streams: counting, adding, removing, selecting one, and
// making one plain for appending.
#include <cstdint>

#include "engine/core/base/owned.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/document/pages.h"
#include "engine/core/document/pages_detail.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {
namespace {

bool IsAbsent(const CosObject* value) { return value->kind == kCosNull; }

Atom ContentsKey(EngineDocument* document) {
  return WellKnownAtom(document->context, kNameContents);
}

// A new indirect content stream: empty data, Length 0.
CosObject* NewContentStream(EngineDocument* document) {
  CosObject* stream = CosNewStream(document, 1, 1);
  CosDictPutOrFree(stream, kNameLength, CosNewInteger(document, 0, 0));
  return stream;
}

// Replaces a single Contents value by an array holding it (a reference
// stays a reference) and the new stream in the given order.
void MakeContentsArray(CosObject* dict, CosObject* stream, bool streamFirst) {
  EngineDocument* document = dict->document;
  const Atom key = ContentsKey(document);
  CosObject* array = CosNewArray(document, 0, 2);
  EngineTry(
      document->context,
      [&] {
        if (streamFirst) CosArrayAppend(array, stream);
        CosArrayAppendOrFree(array, CosCopy(document, CosDictGetRaw(dict, key)));
        if (!streamFirst) CosArrayAppend(array, stream);
      },
      [&] { CosFree(array); });
  CosDictPutOrFree(dict, key, array);
}

}  // namespace

uint32_t PageGetContentCount(EngineDocument* document, uint32_t page) {
  CosObject* dict = PageDictAt(document, page);
  CosObject* contents = CosDictGet(dict, ContentsKey(document));
  if (contents->kind == kCosArray) return CosArrayCount(contents);
  return contents->kind == kCosStream ? 1 : 0;
}

uint32_t PageAppendContent(EngineDocument* document, uint32_t page) {
  CosObject* dict = PageDictAt(document, page);
  const Atom key = ContentsKey(document);
  CosObject* contents = CosDictGet(dict, key);
  if (IsAbsent(contents)) {
    CosDictPut(dict, key, NewContentStream(document));
    return 0;
  }
  if (contents->kind == kCosStream) {
    MakeContentsArray(dict, NewContentStream(document), false);
    return 1;
  }
  if (contents->kind != kCosArray) RaiseError(document->context, err::kIllegalCosObject);
  CosArrayAppend(contents, NewContentStream(document));
  return CosArrayCount(contents) - 1;
}

uint32_t PageInsertContent(EngineDocument* document, uint32_t page, uint32_t position) {
  CosObject* dict = PageDictAt(document, page);
  const Atom key = ContentsKey(document);
  CosObject* contents = CosDictGet(dict, key);
  if (IsAbsent(contents)) {
    if (position != 0) RaiseError(document->context, err::kOutOfBound);
    CosDictPut(dict, key, NewContentStream(document));
  } else if (contents->kind == kCosStream) {
    if (position > 1) RaiseError(document->context, err::kOutOfBound);
    MakeContentsArray(dict, NewContentStream(document), position == 0);
  } else if (contents->kind == kCosArray) {
    if (position > CosArrayCount(contents)) RaiseError(document->context, err::kOutOfBound);
    CosArrayInsert(contents, NewContentStream(document), position);
  } else {
    RaiseError(document->context, err::kIllegalCosObject);
  }
  return position;
}

void PageRemoveContent(EngineDocument* document, uint32_t page, uint32_t content) {
  CosObject* dict = PageDictAt(document, page);
  const Atom key = ContentsKey(document);
  CosObject* contents = CosDictGet(dict, key);
  if (IsAbsent(contents)) RaiseError(document->context, err::kOutOfBound);
  if (contents->kind == kCosStream) {
    if (content != 0) RaiseError(document->context, err::kOutOfBound);
    CosDictRemove(dict, key);
    return;
  }
  if (contents->kind != kCosArray) RaiseError(document->context, err::kIllegalCosObject);
  if (content >= CosArrayCount(contents)) RaiseError(document->context, err::kOutOfBound);
  CosArrayRemove(contents, content);
}

CosObject* PageGetContentStream(EngineDocument* document, uint32_t page, uint32_t content) {
  CosObject* dict = PageDictAt(document, page);
  CosObject* contents = CosDictGet(dict, ContentsKey(document));
  if (IsAbsent(contents)) RaiseError(document->context, err::kOutOfBound);
  if (contents->kind == kCosStream) {
    if (content != 0) RaiseError(document->context, err::kOutOfBound);
    return contents;
  }
  if (contents->kind != kCosArray) RaiseError(document->context, err::kIllegalCosObject);
  if (content >= CosArrayCount(contents)) RaiseError(document->context, err::kOutOfBound);
  CosObject* stream = CosArrayGet(contents, content);
  if (stream->kind != kCosStream) RaiseError(document->context, err::kIllegalCosObject);
  return stream;
}

CosObject* PageUseOwnResources(EngineDocument* document, uint32_t page) {
  EngineContext* context = document->context;
  PageListEntry* entry = PageEntryAt(document, page);
  CosObject* dict = PageDictAt(document, page);
  const Atom key = WellKnownAtom(context, kNameResources);
  CosObject* own = CosDictGet(dict, key);
  if (own->kind == kCosDict) return own;
  CosObject* inherited =
      entry->inherited->kind == kCosDict ? CosDictGet(entry->inherited, key) : CosGetNull(document);
  if (inherited->kind == kCosDict) {
    CosDictPutOrFree(dict, key, CosCopy(document, inherited));
    // The page now holds its own; a writer that pushes inherited attributes
    // down must not put the old set back over what is drawn on it.
    CosDictRemove(entry->inherited, key);
  } else {
    CosDictPutOrFree(dict, key, CosNewDict(document, 0, 0));
  }
  return CosDictGet(dict, key);
}

void PageDecodeContent(CosObject* stream) {
  if (!CosStreamIsFiltered(stream)) return;
  EngineContext* context = CosContext(stream);
  EngineDocument* document = stream->document;
  Owned<EngineStream> decoded{CosStreamDecode(context, stream)};
  const uint32_t size = StreamGetSize(decoded.get());
  CosDictPutOrFree(stream, kNameLength, CosNewInteger(document, 0, static_cast<int32_t>(size)));
  // Every filter key goes: a leftover F or DP would describe the plain data
  // as still encoded, and a later compression would stack on top of it.
  for (WellKnownName key : {kNameFilter, kNameF, kNameDecodeParms, kNameDP}) {
    CosDictRemove(stream, WellKnownAtom(context, key));
  }
  StreamClose(stream->stream.data);
  stream->stream.data = decoded.Release();
  stream->stream.filtered = 0;
}

}  // namespace tavex
