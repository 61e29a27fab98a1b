// The hint stream of a linearized file: the page offset and shared object
// hint tables, and the outline hint table when the document has outlines.
#pragma once

#include <cstdint>

#include "engine/core/objects/cos.h"
#include "engine/core/save/save_table_detail.h"

namespace tavex {

// One page of the hint tables.
struct LinPageRecord {
  uint32_t objectCount;
  uint32_t pageLength;  // bytes, without the hint stream
  uint32_t sharedCount;
  uint32_t* shared;  // final numbers of the first-page and shared objects the page uses
};

// Where the groups of a linearized file lie, in final object numbers. The
// first-page group runs from firstPageObject through lastNumber; the other
// objects follow in the file, 1 .. mainCount.
struct LinLayout {
  uint32_t firstPageObject;  // P0
  uint32_t lastNumber;       // T
  uint32_t mainCount;        // M
  uint32_t sharedStart;      // S0, meaningful when sharedCount > 0
  uint32_t sharedCount;      // SC
  uint32_t hintNumber;       // the hint stream itself, written apart from the rest
  uint32_t renderedEnd;      // offset just past the last rendered object, hint stream absent
  uint32_t pageCount;
  LinPageRecord* pages;
  SaveTable* table;  // the save's new numbers and visit marks
  // The outline group, written as one run from the Outlines dictionary on:
  // in the first-page group when the file opens with the outlines shown,
  // else among the other objects. A count of 0: no outlines.
  uint32_t outlineStart;
  uint32_t outlineCount;
};

// Offset just past object number in the rendered sequence (the first-page
// group, then 1 .. M); objects outside that sequence end where they start.
uint32_t LinObjectEnd(EngineDocument* document, const LinLayout* layout, uint32_t number);

// Where the tables after the page offset table start, in bytes from the
// start of the hint data: the values of the hint stream's S and O.
struct LinHintTableOffsets {
  uint32_t shared;
  uint32_t outlines;  // 0 when there is no outline table
};

// Writes the page offset hint table, then the shared object hint table and
// the outline hint table, into data (at its position).
LinHintTableOffsets LinWriteHintTables(EngineDocument* document, LinLayout* layout,
                                       EngineStream* data);

// Fills the hint stream: the tables as its data, S (and O for the outline
// table), Flate compression and Length. Page lengths are computed on the
// way.
void LinFillHintStream(EngineDocument* document, LinLayout* layout, CosObject* hintStream);

// Releases the shared-reference lists of the layout's page records.
void LinFreePageRecords(EngineContext* context, LinLayout* layout);

}  // namespace tavex
