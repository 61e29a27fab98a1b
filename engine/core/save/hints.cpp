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
#include "engine/core/base/well_known_names.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/xref.h"

namespace tavex {
namespace {

// Bits of the fractional position of a shared reference, and its
// denominator; the numerator written is always 0.
constexpr uint32_t kNumeratorBits = 4;
// The header carries this denominator, but since every numerator written is 0, each shared
// reference marks the start of its object.
constexpr uint32_t kDenominator = 8;
// The least object length of the shared object table starts here.
constexpr uint32_t kLeastLengthStart = 65535;

// Counts the first-page group inclusively: with firstPageObject 10 and lastNumber 14 it holds 5
// objects.
uint32_t FirstPageCount(const LinLayout* layout) {
  return layout->lastNumber - layout->firstPageObject + 1;
}

// The index of an object in the shared object table: the first-page group
// comes first, then the shared group.
uint32_t SharedIdentifier(const LinLayout* layout, uint32_t number) {
  // Identifiers follow the order WriteSharedObjectTable writes its entries in. With P0 10, T 14
  // and S0 3, object 12 gets 2 and shared object 4 gets 4 - 3 + 5 = 6.
  if (number >= layout->firstPageObject) return number - layout->firstPageObject;
  return number - layout->sharedStart + FirstPageCount(layout);
}

// Narrows the entry's offset to 32 bits, the width of every offset field in the tables.
uint32_t ObjectOffset(EngineDocument* document, uint32_t number) {
  return static_cast<uint32_t>(document->xrefTable[number].offset);
}

// The rendered objects are 1 .. M, then M + 2 .. T. Number M + 1 and the hint stream fall outside
// the sequence that LinObjectEnd walks.
bool IsRendered(const LinLayout* layout, uint32_t number) {
  if (number == layout->hintNumber) return false;
  return (number >= 1 && number <= layout->mainCount) ||
         (number >= layout->mainCount + 2 && number <= layout->lastNumber);
}

// Objects outside the rendered sequence count as 0 bytes long.
uint32_t ObjectLength(EngineDocument* document, const LinLayout* layout, uint32_t number) {
  if (!IsRendered(layout, number)) return 0;
  return LinObjectEnd(document, layout, number) - ObjectOffset(document, number);
}

// Writes the partly filled byte and starts a fresh one, so the next run begins on a byte boundary.
// When freeBits is 8 no byte is pending and nothing is written.
void Align(BitWriter* writer) {
  if (writer->freeBits == 8) return;
  StreamPutc(writer->stream, writer->pending);
  writer->pending = 0;
  writer->freeBits = 8;
}

uint32_t Width(uint32_t value) { return ValueBitWidth(static_cast<int32_t>(value)); }

// A page's objects are taken as one run of numbers, starting at its page dictionary. The page
// length is the end of the run's last object minus the offset of its first. For example, a page at
// 20 with 3 objects spans 20 .. 22.
void ComputePageLengths(EngineDocument* document, LinLayout* layout) {
  for (uint32_t i = 0; i < layout->pageCount; ++i) {
    LinPageRecord& record = layout->pages[i];
    auto* entry = static_cast<PageListEntry*>(document->pageList->items[i]);
    const uint32_t first = entry->page->number;
    // A count of 0 keeps last at first instead of wrapping below it.
    const uint32_t last = first + (record.objectCount > 0 ? record.objectCount - 1 : 0);
    const uint32_t start = ObjectOffset(document, first);
    const uint32_t end = IsRendered(layout, first) && IsRendered(layout, last)
                             ? LinObjectEnd(document, layout, last)
                             : start;
    // If either end of the run is unrendered, or the ends come out reversed, the length is 0
    // rather than a wrapped difference.
    record.pageLength = end > start ? end - start : 0;
  }
}

// Writes the header, with least values and bit widths, then one column per item for all pages.
// Per-page values are stored as differences from the least value.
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
  // Widths cover only the spread. With object counts from 3 to 7, each page stores 0 .. 4.
  const uint32_t countBits = Width(greatestCount - leastCount);
  const uint32_t lengthBits = Width(greatestLength - leastLength);
  const uint32_t sharedBits = Width(greatestShared);
  // Wide enough for any identifier SharedIdentifier returns, which stays below first-page count
  // plus shared count.
  const uint32_t identifierBits = Width(FirstPageCount(layout) + layout->sharedCount);

  BitWriterPut(writer, leastCount, 32);
  // The offset of the first page's dictionary, where the first-page group starts.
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
  // The identifiers of all pages in one run, each page's list in the order FillSharedLists stored
  // it.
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

// Writes one entry per object, first-page group first and then the shared group. Each entry is a
// group of its own, and lengths are stored relative to the least length.
void WriteSharedObjectTable(EngineDocument* document, LinLayout* layout, BitWriter* writer) {
  const uint32_t firstCount = FirstPageCount(layout);
  uint32_t least = kLeastLengthStart, greatest = 0;
  // Both passes below must visit the same objects in the same order, so the order lives in one
  // place. Entry firstCount + k is shared object sharedStart + k.
  auto forEachEntry = [&](auto&& onObject) {
    for (uint32_t n = layout->firstPageObject; n <= layout->lastNumber; ++n) onObject(n);
    for (uint32_t k = 0; k < layout->sharedCount; ++k) onObject(layout->sharedStart + k);
  };
  forEachEntry([&](uint32_t n) {
    const uint32_t length = ObjectLength(document, layout, n);
    least = std::min(least, length);
    greatest = std::max(greatest, length);
  });
  // If every length is equal, entries take 0 bits and only the least length carries the value.
  const uint32_t lengthBits = greatest > least ? Width(greatest - least) : 0;
  const bool shared = layout->sharedCount > 0;

  // Without a shared group, the number and offset of its first object are written as 0.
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
  // Writes one zero bit per entry, then pads to a byte.
  forEachEntry([&](uint32_t) { BitWriterPut(writer, 0, 1); });  // no MD5 signatures
  Align(writer);
}

// A generic hint table over the outline group: its first object, that
// object's offset, the object count and the group's length in bytes.
void WriteOutlineTable(EngineDocument* document, LinLayout* layout, BitWriter* writer) {
  // The outline group is one consecutive run, so its length is the end of its last object minus
  // the offset of its first.
  const uint32_t first = layout->outlineStart;
  const uint32_t last = first + layout->outlineCount - 1;
  const uint32_t offset = ObjectOffset(document, first);
  BitWriterPut(writer, first, 32);
  BitWriterPut(writer, offset, 32);
  BitWriterPut(writer, layout->outlineCount, 32);
  BitWriterPut(writer, LinObjectEnd(document, layout, last) - offset, 32);
}

}  // namespace

// Objects are laid out as the first-page group, then 1 .. M. An object therefore ends where the
// next object in that order starts, skipping the hint stream.
uint32_t LinObjectEnd(EngineDocument* document, const LinLayout* layout, uint32_t number) {
  const uint32_t main = layout->mainCount;
  if (!IsRendered(layout, number)) return ObjectOffset(document, number);
  // Object M is the last one laid out, so it ends at renderedEnd.
  if (number == main) return layout->renderedEnd;
  uint32_t next = number + 1;
  if (next == layout->hintNumber) ++next;
  // The first-page group is followed by object 1.
  if (number > main && next > layout->lastNumber) next = main >= 1 ? 1 : 0;
  return next == 0 ? layout->renderedEnd : ObjectOffset(document, next);
}

// Offsets are measured from data's position on entry, not from the stream's start.
LinHintTableOffsets LinWriteHintTables(EngineDocument* document, LinLayout* layout,
                                       EngineStream* data) {
  BitWriter writer{data, 0, 8};
  const uint32_t start = StreamTell(data);
  // The page table always comes first and writes bytes, so an outline table can never start at 0.
  // That lets 0 safely mean no outline table.
  LinHintTableOffsets offsets{0, 0};
  WritePageOffsetTable(document, layout, &writer);
  // The page table ends with Align, so StreamTell already counts all of its bits here.
  offsets.shared = StreamTell(data) - start;
  WriteSharedObjectTable(document, layout, &writer);
  if (layout->outlineCount > 0) {
    offsets.outlines = StreamTell(data) - start;
    WriteOutlineTable(document, layout, &writer);
  }
  return offsets;
}

// Page lengths must be computed before the page table reads them. Compression comes last, so S and
// O are offsets into the uncompressed tables.
void LinFillHintStream(EngineDocument* document, LinLayout* layout, CosObject* hintStream) {
  EngineContext* context = document->context;
  ComputePageLengths(document, layout);
  EngineStream* data = CosStreamGetData(hintStream);
  const LinHintTableOffsets offsets = LinWriteHintTables(document, layout, data);
  CosDictPutOrFree(hintStream, kNameS,
                   CosNewInteger(document, 0, static_cast<int32_t>(offsets.shared)));
  if (offsets.outlines != 0) {
    CosDictPutOrFree(hintStream, kNameO,
                     CosNewInteger(document, 0, static_cast<int32_t>(offsets.outlines)));
  }
  CosStreamFlateEncode(context, hintStream);
}

// Frees each page's shared list, then the record array. Clearing pages makes a second call return
// at once.
void LinFreePageRecords(EngineContext* context, LinLayout* layout) {
  if (!layout->pages) return;
  for (uint32_t i = 0; i < layout->pageCount; ++i) EngineFree(context, layout->pages[i].shared);
  EngineFree(context, layout->pages);
  layout->pages = nullptr;
}

}  // namespace tavex
