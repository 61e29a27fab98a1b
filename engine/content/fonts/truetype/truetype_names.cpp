// Names from a TrueType name table: the Windows (platform 3) English
// strings, as 8-bit text.
#include <cstring>

#include "engine/content/fonts/truetype/truetype_detail.h"

namespace tavex {
namespace {

constexpr uint16_t kPlatformWindows = 3;
constexpr uint16_t kLanguageUsEnglish = 1033;

// Offset and length of the name's string in the table, or false.
bool FindName(const truetype::FontBytes& table, uint16_t nameId, uint16_t encoding,
              uint32_t& offset, uint32_t& length) {
  const uint16_t count = table.U16(2);
  const uint32_t storage = table.U16(4);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t record = 6 + 12ull * i;
    if (table.U16(record) == kPlatformWindows && table.U16(record + 2) == encoding &&
        table.U16(record + 4) == kLanguageUsEnglish && table.U16(record + 6) == nameId) {
      length = table.U16(record + 8);
      offset = storage + table.U16(record + 10);
      table.Require(offset, length);
      return true;
    }
  }
  return false;
}

}  // namespace

char* TrueTypeGetNameFromTable(EngineContext* context, uint16_t nameId, const uint8_t* data,
                               uint32_t tableLength, uint32_t* length) {
  const truetype::FontBytes table{context, data, tableLength};
  uint32_t offset = 0;
  uint32_t bytes = 0;
  // Symbol fonts (encoding 0) first, then Unicode BMP (encoding 1).
  if (data && !FindName(table, nameId, 0, offset, bytes)) {
    if (!FindName(table, nameId, 1, offset, bytes)) bytes = 0;
  }
  // UTF-16BE: the low byte of each unit.
  const uint32_t units = bytes / 2;
  auto* text = static_cast<char*>(EngineAlloc(context, units + 1));
  for (uint32_t i = 0; i < units; ++i) text[i] = static_cast<char>(data[offset + 2 * i + 1]);
  text[units] = 0;
  if (length) *length = units;
  return text;
}

char* TrueTypeGetName(EngineContext* context, uint16_t nameId, const TrueTypeFont* font,
                      uint32_t* length) {
  return TrueTypeGetNameFromTable(context, nameId, font->name.data, font->name.length, length);
}

}  // namespace tavex
