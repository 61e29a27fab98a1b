// Writing a TrueType font program: offset table, table directory with
// checksums, and the tables on 4-byte boundaries.
#include <cstring>

#include "engine/content/fonts/truetype/truetype_detail.h"
#include "engine/core/base/owned.h"

namespace tavex::truetype {
namespace {

constexpr uint32_t kOffsetTableSize = 12;
constexpr uint32_t kDirectoryEntrySize = 16;

uint32_t Padded(uint32_t length) { return (length + 3u) & ~3u; }

void PutU16(uint8_t*& out, uint16_t value) {
  WriteU16(out, value);
  out += 2;
}

void PutU32(uint8_t*& out, uint32_t value) {
  PutU16(out, static_cast<uint16_t>(value >> 16));
  PutU16(out, static_cast<uint16_t>(value));
}

// head's checksum is taken with checkSumAdjustment (bytes 8-11) as zero,
// since that field depends on the checksum of the whole font.
uint32_t DirectoryChecksum(const SfntTable& table) {
  uint32_t sum = TableChecksum(table.data, table.length);
  if (table.tag == kTagHead && table.length >= 12) {
    sum -= (static_cast<uint32_t>(table.data[8]) << 24) | (table.data[9] << 16) |
           (table.data[10] << 8) | table.data[11];
  }
  return sum;
}

}  // namespace

// The sum of the big-endian 32-bit words, the last one completed with zero
// bytes.
uint32_t TableChecksum(const uint8_t* data, uint32_t length) {
  uint32_t sum = 0;
  uint32_t i = 0;
  for (; i + 4 <= length; i += 4) {
    sum += (static_cast<uint32_t>(data[i]) << 24) | (data[i + 1] << 16) | (data[i + 2] << 8) |
           data[i + 3];
  }
  if (i < length) {
    uint8_t last[4] = {0, 0, 0, 0};
    std::memcpy(last, data + i, length - i);
    sum += (static_cast<uint32_t>(last[0]) << 24) | (last[1] << 16) | (last[2] << 8) | last[3];
  }
  return sum;
}

EngineStream* WriteSfnt(EngineContext* context, const SfntTable* tables, uint32_t count) {
  uint64_t total = kOffsetTableSize + kDirectoryEntrySize * count;
  for (uint32_t i = 0; i < count; ++i) total += Padded(tables[i].length);
  if (total > 0x7FFFFFFF) RaiseError(context, err::kInvalidFontFormat);

  // The binary search fields: the largest power of two not above count.
  uint16_t entrySelector = 0;
  while ((2u << entrySelector) <= count) ++entrySelector;
  const uint16_t searchRange = static_cast<uint16_t>((1u << entrySelector) * kDirectoryEntrySize);

  Owned<EngineStream> stream{StreamNewMemory(context, static_cast<uint32_t>(total))};
  // Zero-filled, so the padding after each table is already in place.
  StreamSetSize(stream.get(), static_cast<uint32_t>(total));
  uint8_t* out = StreamGetBuffer(stream.get());
  uint8_t* directory = out;
  PutU32(directory, 0x00010000);
  PutU16(directory, static_cast<uint16_t>(count));
  PutU16(directory, searchRange);
  PutU16(directory, entrySelector);
  PutU16(directory, static_cast<uint16_t>(count * kDirectoryEntrySize - searchRange));
  uint32_t offset = kOffsetTableSize + kDirectoryEntrySize * count;
  for (uint32_t i = 0; i < count; ++i) {
    const SfntTable& table = tables[i];
    PutU32(directory, table.tag);
    PutU32(directory, DirectoryChecksum(table));
    PutU32(directory, offset);
    PutU32(directory, table.length);
    if (table.length > 0) std::memcpy(out + offset, table.data, table.length);
    offset += Padded(table.length);
  }
  StreamRewind(stream.get());
  return stream.Release();
}

}  // namespace tavex::truetype
