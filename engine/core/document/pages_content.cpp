// A page's content streams: counting, adding, removing, selecting one, and
// making one plain for appending.
#include <algorithm>
#include <cstdint>

#include "engine/core/base/owned.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/document/content_origin.h"
#include "engine/core/document/page_list.h"
#include "engine/core/document/pages.h"
#include "engine/core/document/pages_detail.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/deflate_ahead_detail.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {
namespace {

// The pages after the one whose content a canvas opens whose content is
// decoded on the workers meanwhile: a caller going through the pages in
// order finds it ready.
constexpr uint32_t kPagesDecodedAhead = 4;

bool IsAbsent(const CosObject* value) { return value->kind == kCosNull; }

// Content removed from a page may be written nowhere: unchanged, it takes
// back the compressed data it was decoded from; otherwise its waiting
// compression is put off until a save or a reader needs it.
void ContentLeavesPage(CosObject* stream) {
  if (stream->kind != kCosStream) return;
  if (!ContentOriginRestore(stream)) CosStreamPutOffDeflate(stream);
}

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
    ContentLeavesPage(contents);
    CosDictRemove(dict, key);
    return;
  }
  if (contents->kind != kCosArray) RaiseError(document->context, err::kIllegalCosObject);
  if (content >= CosArrayCount(contents)) RaiseError(document->context, err::kOutOfBound);
  ContentLeavesPage(CosArrayGet(contents, content));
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

void PageDecodeAhead(EngineDocument* document, uint32_t page) {
  if (!DeflateAheadStart(document)) return;
  const uint32_t last = std::min(DocGetPageCount(document), page + 1 + kPagesDecodedAhead);
  for (uint32_t next = page + 1; next < last; ++next) {
    // A page that cannot be read now fails again, with its error, when
    // its turn comes.
    EngineRecover(
        document->context,
        [&] {
          const uint32_t count = PageGetContentCount(document, next);
          for (uint32_t content = 0; content < count; ++content) {
            CosObject* stream = PageGetContentStream(document, next, content);
            if (stream->stream.filtered && !stream->stream.deflateLater &&
                CosStreamIsFlateAlone(stream)) {
              InflateAheadSubmit(document, stream);
            }
          }
        },
        [](ErrorCode) {});
  }
}

void PageDecodeContent(CosObject* stream) {
  if (!CosStreamIsFiltered(stream)) return;
  EngineContext* context = CosContext(stream);
  EngineDocument* document = stream->document;
  const bool flateAlone = CosStreamIsFlateAlone(stream);
  // Content marked for compression and not yet compressed is plain already
  // (a stream shared by pages is met again after the first one's canvas).
  Owned<EngineStream> decoded{nullptr};
  if (!CosStreamCancelDeflate(stream)) {
    decoded.Reset(flateAlone ? InflateAheadTake(document, stream) : nullptr);
    if (!decoded.get()) decoded.Reset(CosStreamDecode(context, stream));
  }
  const uint32_t size = StreamGetSize(decoded.get() ? decoded.get() : stream->stream.data);
  CosDictPutOrFree(stream, kNameLength, CosNewInteger(document, 0, static_cast<int32_t>(size)));
  // Every filter key goes: a leftover F or DP would describe the plain data
  // as still encoded, and a later compression would stack on top of it.
  for (WellKnownName key : {kNameFilter, kNameF, kNameDecodeParms, kNameDP}) {
    CosDictRemove(stream, WellKnownAtom(context, key));
  }
  if (decoded.get()) {
    EngineStream* encoded = stream->stream.data;
    stream->stream.data = decoded.Release();
    if (!flateAlone || !ContentOriginKeep(stream, encoded)) {
      StreamClose(encoded);
    }
  }
  stream->stream.filtered = 0;
}

}  // namespace tavex
