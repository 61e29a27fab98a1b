#include "engine/core/save/save_table_detail.h"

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

uint32_t* SaveTable::NewNumbers(const EngineDocument* document) {
  if (document->xrefCount > count_) Grow(document->xrefCount);
  return newNumbers_;
}

// The table doubles, so that numbers asked for one by one grow it rarely.
// Every column grows before the count does, so a failure part of the way
// leaves a table that is still whole at its old count.
void SaveTable::Grow(uint32_t count) {
  uint32_t grownCount = count_ < 64 ? 64 : count_;
  while (grownCount < count) grownCount = grownCount > UINT32_MAX / 2 ? count : grownCount * 2;
  for (uint32_t** column : {&marks_, &newNumbers_, &streamNumbers_, &streamIndexes_}) {
    void* grown = EngineRealloc(context_, *column, size_t{grownCount} * sizeof(uint32_t));
    if (!grown) RaiseError(context_, err::kNotEnoughMemory);
    *column = static_cast<uint32_t*>(grown);
    std::memset(*column + count_, 0, size_t{grownCount - count_} * sizeof(uint32_t));
  }
  count_ = grownCount;
}

}  // namespace tavex
