// What one save notes about each object number, kept apart from the
// cross-reference entries that the loader relies on: a visit mark, the
// number the object gets in the file, and the object-stream writer's
// placement (for a free entry, the next free number). The writer that runs
// owns the table; it starts at zero and grows as the save registers objects.
#pragma once

#include <cstdint>

#include "engine/core/document/document.h"

namespace tavex {

class SaveTable {
 public:
  explicit SaveTable(EngineContext* context) : context_(context) {}
  ~SaveTable();
  SaveTable(const SaveTable&) = delete;
  SaveTable& operator=(const SaveTable&) = delete;

  // Each reaches number's note, growing the table to cover it (a raise of
  // "Not Enough Memory" when it cannot grow).
  uint32_t& Mark(uint32_t number) { return Cover(number, marks_); }
  uint32_t& NewNumber(uint32_t number) { return Cover(number, newNumbers_); }
  uint32_t& StreamNumber(uint32_t number) { return Cover(number, streamNumbers_); }
  // The object's index in its object stream; for a free entry the next
  // free number.
  uint32_t& StreamIndex(uint32_t number) { return Cover(number, streamIndexes_); }

  // True when number has a note; reading never grows the table.
  bool Covers(uint32_t number) const { return number < count_; }
  // Every mark back to zero.
  void ClearMarks();
  // The new numbers, one for each entry of the document's table: for a
  // sweep over the whole table, and for XrefRenumber.
  uint32_t* NewNumbers(const EngineDocument* document);

 private:
  uint32_t& Cover(uint32_t number, uint32_t*& column) {
    if (number >= count_) Grow(number + 1);
    return column[number];
  }
  void Grow(uint32_t count);

  EngineContext* context_;
  uint32_t count_ = 0;
  uint32_t* marks_ = nullptr;
  uint32_t* newNumbers_ = nullptr;
  uint32_t* streamNumbers_ = nullptr;
  uint32_t* streamIndexes_ = nullptr;
};

}  // namespace tavex
