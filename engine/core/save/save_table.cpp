#include "engine/core/save/save_table.h"

#include <cstring>

namespace tavex {

SaveTable::~SaveTable() {
  EngineFree(context_, marks_);
  EngineFree(context_, newNumbers_);
  EngineFree(context_, streamNumbers_);
  EngineFree(context_, streamIndexes_);
}

void SaveTable::ClearMarks() {
  if (count_ > 0) std::memset(marks_, 0, size_t{count_} * sizeof(uint32_t));
}

const uint32_t* SaveTable::NewNumbers(const EngineDocument* document) {
  if (document->xrefCount > count_) Grow(document->xrefCount);
  return newNumbers_;
}

// Every column grows before the count does, so a failure part of the way
// leaves a table that is still whole at its old count.
void SaveTable::Grow(uint32_t count) {
  if (count > capacity_) {
    uint32_t capacity = capacity_ < 64 ? 64 : capacity_;
    while (capacity < count) capacity = capacity > UINT32_MAX / 2 ? count : capacity * 2;
    for (uint32_t** column : {&marks_, &newNumbers_, &streamNumbers_, &streamIndexes_}) {
      void* grown = EngineRealloc(context_, *column, size_t{capacity} * sizeof(uint32_t));
      if (!grown) RaiseError(context_, err::kNotEnoughMemory);
      *column = static_cast<uint32_t*>(grown);
    }
    capacity_ = capacity;
  }
  for (uint32_t* column : {marks_, newNumbers_, streamNumbers_, streamIndexes_}) {
    std::memset(column + count_, 0, size_t{count - count_} * sizeof(uint32_t));
  }
  count_ = count;
}

}  // namespace tavex
