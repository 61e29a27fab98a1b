// The hint stream of a linearized file. Offsets are those the objects have
// when the hint stream is left out, as the format asks; object numbers are
// final numbers, so entry n of the table is object n.
#include "engine/core/save/hints_detail.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"
#include "engine/core/base/vector.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/xref.h"

namespace tavex {
namespace {

// Bits of the fractional position of a shared reference, and its
// denominator; the numerator written is always 0.
constexpr uint32_t kNumeratorBits = 4;
constexpr uint32_t kDenominator = 8;
// The least object length of the shared object table starts here.
constexpr uint32_t kLeastLengthStart = 65535;

enum CollectMode : uint8_t {
  kCollect,             // collect, walk on through pages
  kCollectStopAtPages,  // collect, but stop at page dictionaries
  kAnnotsWalk,          // walk annotations; only their Resources collect
};

struct CollectItem {
  CosObject* object;
  CollectMode mode;
};

uint32_t FirstPageCount(const LinLayout* layout) {
  return layout->lastNumber - layout->firstPageObject + 1;
}

bool InSharedTable(const LinLayout* layout, uint32_t number) {
  if (number >= layout->firstPageObject && number <= layout->lastNumber) return true;
  return layout->sharedCount > 0 && number >= layout->sharedStart &&
         number - layout->sharedStart < layout->sharedCount;
}

// The index of an object in the shared object table: the first-page group
// comes first, then the shared group.
uint32_t SharedIdentifier(const LinLayout* layout, uint32_t number) {
  if (number >= layout->firstPageObject) return number - layout->firstPageObject;
  return number - layout->sharedStart + FirstPageCount(layout);
}

bool IsPageOrAnnots(EngineContext* context, CosObject* object) {
  if (object->kind != kCosDict) return false;
  CosObject* type = CosDictGet(object, WellKnownAtom(context, kNameType));
  if (type->kind != kCosName) return false;
  return type->name == WellKnownAtom(context, kNamePage) ||
         type->name == WellKnownAtom(context, kNameAnnots);
}

// Walks without recursion, so deep or cyclic object graphs cost heap, not
// stack. The entry's visit tag holds the page index once the page's walk
// has reached it.
class SharedCollector {
 public:
  SharedCollector(EngineDocument* document, const LinLayout* layout, LinPageRecord* record,
                  uint32_t pageIndex, uint32_t capacity)
      : document_(document),
        context_(document->context),
        layout_(layout),
        record_(record),
        tag_(pageIndex),
        capacity_(capacity),
        stack_(ElementVectorNew(document->context, sizeof(CollectItem), 0)) {}
  ~SharedCollector() { ElementVectorFree(stack_); }

  void Walk(CosObject* start, CollectMode mode) {
    Push(start, mode);
    while (stack_->count > 0) {
      const CollectItem item = *static_cast<CollectItem*>(ElementVectorAt(stack_, --stack_->count));
      if (item.object->kind == kCosReference) {
        Visit(item.object->reference.number, item.mode);
      } else {
        PushChildren(item.object, item.mode);
      }
    }
  }

 private:
  void Push(CosObject* object, CollectMode mode) {
    if (!(object->kind & kCosRefOrContainer)) return;
    const CollectItem item{object, mode};
    ElementVectorAppend(stack_, &item);
  }

  void Visit(uint32_t number, CollectMode mode) {
    if (number == 0 || number >= document_->xrefCount) return;
    uint32_t& mark = layout_->table->Mark(number);
    if (mark == tag_) return;
    mark = tag_;
    CosObject* object = CosLoadIndirect(document_, number);
    if (mode != kCollect && IsPageOrAnnots(context_, object)) return;
    if (mode != kAnnotsWalk && InSharedTable(layout_, number) &&
        record_->sharedCount < capacity_) {
      record_->shared[record_->sharedCount++] = number;
    }
    PushChildren(object, mode);
  }

  // Children go on the stack last first, so they are visited in order.
  void PushChildren(CosObject* container, CollectMode mode) {
    if (container->kind == kCosStream) container = container->stream.dict;
    if (container->kind == kCosArray) {
      for (uint32_t i = container->array.count; i-- > 0;) Push(container->array.items[i], mode);
      return;
    }
    if (container->kind != kCosDict) return;
    const Atom resourcesKey = WellKnownAtom(context_, kNameResources);
    for (uint32_t i = container->dict.count; i-- > 0;) {
      const CosDictEntry& entry = container->dict.entries[i];
      if (mode == kAnnotsWalk && entry.key == resourcesKey) {
        CosObject* resources = CosDictGet(container, resourcesKey);
        if (resources->kind != kCosDict) continue;
        for (uint32_t k = resources->dict.count; k-- > 0;) {
          Push(resources->dict.entries[k].value, kCollectStopAtPages);
        }
      } else {
        Push(entry.value, mode);
      }
    }
  }

  EngineDocument* document_;
  EngineContext* context_;
  const LinLayout* layout_;
  LinPageRecord* record_;
  uint32_t tag_;
  uint32_t capacity_;
  ElementVector* stack_;
};

uint32_t ObjectOffset(EngineDocument* document, uint32_t number) {
  return static_cast<uint32_t>(document->xrefTable[number].offset);
}

bool IsRendered(const LinLayout* layout, uint32_t number) {
  if (number == layout->hintNumber) return false;
  return (number >= 1 && number <= layout->mainCount) ||
         (number >= layout->mainCount + 2 && number <= layout->lastNumber);
}

uint32_t ObjectLength(EngineDocument* document, const LinLayout* layout, uint32_t number) {
  if (!IsRendered(layout, number)) return 0;
  return LinObjectEnd(document, layout, number) - ObjectOffset(document, number);
}

void Align(BitWriter* writer) {
  if (writer->freeBits == 8) return;
  StreamPutc(writer->stream, writer->pending);
  writer->pending = 0;
  writer->freeBits = 8;
}

uint32_t Width(uint32_t value) { return ValueBitWidth(static_cast<int32_t>(value)); }

void ComputePageLengths(EngineDocument* document, LinLayout* layout) {
  for (uint32_t i = 0; i < layout->pageCount; ++i) {
    LinPageRecord& record = layout->pages[i];
    auto* entry = static_cast<PageListEntry*>(document->pageList->items[i]);
    const uint32_t first = entry->page->number;
    const uint32_t last = first + (record.objectCount > 0 ? record.objectCount - 1 : 0);
    const uint32_t start = ObjectOffset(document, first);
    const uint32_t end = IsRendered(layout, first) && IsRendered(layout, last)
                             ? LinObjectEnd(document, layout, last)
                             : start;
    record.pageLength = end > start ? end - start : 0;
  }
}

void WritePageOffsetTable(EngineDocument* document, LinLayout* layout, BitWriter* writer) {
  uint32_t leastCount = UINT32_MAX, greatestCount = 0;
  uint32_t leastLength = UINT32_MAX, greatestLength = 0;
  uint32_t greatestShared = 0;
  for (uint32_t i = 0; i < layout->pageCount; ++i) {
    const LinPageRecord& record = layout->pages[i];
    leastCount = std::min(leastCount, record.objectCount);
    greatestCount = std::max(greatestCount, record.objectCount);
    leastLength = std::min(leastLength, record.pageLength);
    greatestLength = std::max(greatestLength, record.pageLength);
    greatestShared = std::max(greatestShared, record.sharedCount);
  }
  const uint32_t countBits = Width(greatestCount - leastCount);
  const uint32_t lengthBits = Width(greatestLength - leastLength);
  const uint32_t sharedBits = Width(greatestShared);
  const uint32_t identifierBits = Width(FirstPageCount(layout) + layout->sharedCount);

  BitWriterPut(writer, leastCount, 32);
  BitWriterPut(writer, ObjectOffset(document, layout->firstPageObject), 32);
  BitWriterPut(writer, countBits, 16);
  BitWriterPut(writer, leastLength, 32);
  BitWriterPut(writer, lengthBits, 16);
  BitWriterPut(writer, 0, 32);  // least content offset within a page
  BitWriterPut(writer, 0, 16);
  BitWriterPut(writer, 0, 32);  // least content length
  BitWriterPut(writer, lengthBits, 16);
  BitWriterPut(writer, sharedBits, 16);
  BitWriterPut(writer, identifierBits, 16);
  BitWriterPut(writer, kNumeratorBits, 16);
  BitWriterPut(writer, kDenominator, 16);

  // Each item for all pages in turn, every run from a byte boundary.
  const LinPageRecord* pages = layout->pages;
  const uint32_t count = layout->pageCount;
  for (uint32_t i = 0; i < count; ++i) BitWriterPut(writer, pages[i].objectCount - leastCount, countBits);
  Align(writer);
  for (uint32_t i = 0; i < count; ++i) BitWriterPut(writer, pages[i].pageLength - leastLength, lengthBits);
  Align(writer);
  for (uint32_t i = 0; i < count; ++i) BitWriterPut(writer, pages[i].sharedCount, sharedBits);
  Align(writer);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t k = 0; k < pages[i].sharedCount; ++k) {
      BitWriterPut(writer, SharedIdentifier(layout, pages[i].shared[k]), identifierBits);
    }
  }
  Align(writer);
  for (uint32_t i = 0; i < count; ++i) {
    for (uint32_t k = 0; k < pages[i].sharedCount; ++k) BitWriterPut(writer, 0, kNumeratorBits);
  }
  Align(writer);
  // Content offsets take 0 bits each; content lengths are the page lengths.
  for (uint32_t i = 0; i < count; ++i) BitWriterPut(writer, pages[i].pageLength - leastLength, lengthBits);
  Align(writer);
}

void WriteSharedObjectTable(EngineDocument* document, LinLayout* layout, BitWriter* writer) {
  const uint32_t firstCount = FirstPageCount(layout);
  uint32_t least = kLeastLengthStart, greatest = 0;
  auto forEachEntry = [&](auto&& onObject) {
    for (uint32_t n = layout->firstPageObject; n <= layout->lastNumber; ++n) onObject(n);
    for (uint32_t k = 0; k < layout->sharedCount; ++k) onObject(layout->sharedStart + k);
  };
  forEachEntry([&](uint32_t n) {
    const uint32_t length = ObjectLength(document, layout, n);
    least = std::min(least, length);
    greatest = std::max(greatest, length);
  });
  const uint32_t lengthBits = greatest > least ? Width(greatest - least) : 0;
  const bool shared = layout->sharedCount > 0;

  BitWriterPut(writer, shared ? layout->sharedStart : 0, 32);
  BitWriterPut(writer, shared ? ObjectOffset(document, layout->sharedStart) : 0, 32);
  BitWriterPut(writer, firstCount, 32);
  BitWriterPut(writer, firstCount + layout->sharedCount, 32);
  BitWriterPut(writer, 0, 16);  // every group holds one object
  BitWriterPut(writer, least, 32);
  BitWriterPut(writer, lengthBits, 16);

  forEachEntry([&](uint32_t n) {
    BitWriterPut(writer, ObjectLength(document, layout, n) - least, lengthBits);
  });
  Align(writer);
  forEachEntry([&](uint32_t) { BitWriterPut(writer, 0, 1); });  // no MD5 signatures
  Align(writer);
}

}  // namespace

void LinPageSharedRefs(EngineDocument* document, LinLayout* layout, uint32_t pageIndex) {
  EngineContext* context = document->context;
  LinPageRecord& record = layout->pages[pageIndex];
  record.sharedCount = 0;
  const uint32_t capacity = FirstPageCount(layout) + layout->sharedCount;
  if (capacity == 0) return;
  record.shared = static_cast<uint32_t*>(EngineAlloc(context, size_t{capacity} * sizeof(uint32_t)));

  auto* entry = static_cast<PageListEntry*>(document->pageList->items[pageIndex]);
  SharedCollector collector(document, layout, &record, pageIndex, capacity);
  CosObject* resources = CosDictGet(entry->page, WellKnownAtom(context, kNameResources));
  if (resources->kind == kCosDict) {
    for (uint32_t i = 0; i < resources->dict.count; ++i) {
      CosObject* value = CosDictGet(resources, resources->dict.entries[i].key);
      if (value->kind == kCosDict) collector.Walk(value, kCollect);
    }
  }
  collector.Walk(CosDictGet(entry->page, WellKnownAtom(context, kNameAnnots)), kAnnotsWalk);

  if (record.sharedCount == 0) {
    EngineFree(context, record.shared);
    record.shared = nullptr;
  } else if (record.sharedCount < capacity) {
    record.shared = static_cast<uint32_t*>(
        EngineRealloc(context, record.shared, size_t{record.sharedCount} * sizeof(uint32_t)));
  }
}

uint32_t LinObjectEnd(EngineDocument* document, const LinLayout* layout, uint32_t number) {
  const uint32_t main = layout->mainCount;
  if (!IsRendered(layout, number)) return ObjectOffset(document, number);
  if (number == main) return layout->renderedEnd;
  uint32_t next = number + 1;
  if (next == layout->hintNumber) ++next;
  // The first-page group is followed by object 1.
  if (number > main && next > layout->lastNumber) next = main >= 1 ? 1 : 0;
  return next == 0 ? layout->renderedEnd : ObjectOffset(document, next);
}

uint32_t LinWriteHintTables(EngineDocument* document, LinLayout* layout, EngineStream* data) {
  BitWriter writer{data, 0, 8};
  const uint32_t start = StreamTell(data);
  WritePageOffsetTable(document, layout, &writer);
  const uint32_t pageTableLength = StreamTell(data) - start;
  WriteSharedObjectTable(document, layout, &writer);
  return pageTableLength;
}

void LinFillHintStream(EngineDocument* document, LinLayout* layout, CosObject* hintStream) {
  EngineContext* context = document->context;
  layout->table->ClearMarks();
  for (uint32_t i = 1; i < layout->pageCount; ++i) LinPageSharedRefs(document, layout, i);
  ComputePageLengths(document, layout);
  EngineStream* data = CosStreamGetData(hintStream);
  const uint32_t pageTableLength = LinWriteHintTables(document, layout, data);
  CosDictPutOrFree(hintStream, kNameS,
                   CosNewInteger(document, 0, static_cast<int32_t>(pageTableLength)));
  CosStreamFlateEncode(context, hintStream);
}

void LinFreePageRecords(EngineContext* context, LinLayout* layout) {
  if (!layout->pages) return;
  for (uint32_t i = 0; i < layout->pageCount; ++i) EngineFree(context, layout->pages[i].shared);
  EngineFree(context, layout->pages);
  layout->pages = nullptr;
}

}  // namespace tavex
