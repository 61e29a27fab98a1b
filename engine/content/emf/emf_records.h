// The bounds-checked view of one metafile record: every field is read
// through these helpers after the record's size has been checked to hold it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavex {

struct EmfRecord {
  uint32_t type;
  uint32_t size;  // bytes, the 8-byte type and size included
  const uint8_t* data;
};

// Whether count items of itemSize bytes from offset lie inside the record
// (64-bit arithmetic, so hostile counts cannot wrap).
inline bool EmfFits(const EmfRecord& record, uint64_t offset, uint64_t count, uint64_t itemSize) {
  if (itemSize != 0 && count > (UINT64_MAX - offset) / itemSize) return false;
  return offset + count * itemSize <= record.size;
}

inline uint32_t EmfU32(const EmfRecord& record, size_t offset) {
  uint32_t value;
  std::memcpy(&value, record.data + offset, 4);
  return value;
}
inline int32_t EmfI32(const EmfRecord& record, size_t offset) {
  return static_cast<int32_t>(EmfU32(record, offset));
}
inline int16_t EmfI16(const EmfRecord& record, size_t offset) {
  int16_t value;
  std::memcpy(&value, record.data + offset, 2);
  return value;
}
inline uint16_t EmfU16(const EmfRecord& record, size_t offset) {
  return static_cast<uint16_t>(EmfI16(record, offset));
}
inline float EmfF32(const EmfRecord& record, size_t offset) {
  float value;
  std::memcpy(&value, record.data + offset, 4);
  return value;
}

// Calls visit for every record from the header to EMR_EOF (type 14) or the
// end of the metafile's bytes; returns false at the first record whose size
// is below 8, not a multiple of 4 or beyond the end.
template <class Visit>
bool EmfForEachRecord(const uint8_t* data, size_t size, Visit&& visit) {
  size_t offset = 0;
  while (size - offset >= 8) {
    EmfRecord record;
    std::memcpy(&record.type, data + offset, 4);
    std::memcpy(&record.size, data + offset + 4, 4);
    if (record.size < 8 || record.size % 4 != 0 || record.size > size - offset) return false;
    record.data = data + offset;
    visit(record);
    if (record.type == 14) return true;
    offset += record.size;
  }
  return true;
}

}  // namespace tavex
