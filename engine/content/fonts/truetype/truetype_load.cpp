// Reading a TrueType font program: the directory, the tables a subset
// needs, the glyphs and the Unicode cmap. Every offset, length and
// index read from the file is checked before use (0x10024).
#include <cstring>

#include "engine/content/fonts/truetype/truetype_detail.h"
#include "engine/core/base/owned.h"

namespace tavex {
namespace {

using truetype::FontBytes;

// Accepted sfnt versions: 0x00010000 and 'true' both hold TrueType outlines, 'ttcf' opens a
// collection header and 'OTTO' marks CFF outlines.
constexpr uint32_t kVersionTrueType = 0x00010000;
constexpr uint32_t kVersionApple = truetype::MakeTag('t', 'r', 'u', 'e');
constexpr uint32_t kCollection = truetype::MakeTag('t', 't', 'c', 'f');
constexpr uint32_t kVersionCff = truetype::MakeTag('O', 'T', 'T', 'O');
// unitsPerEm outside this range is not a valid font (OpenType head).
constexpr uint16_t kMinUnitsPerEm = 16;
constexpr uint16_t kMaxUnitsPerEm = 16384;

[[noreturn]] void Invalid(EngineContext* context) {
  RaiseError(context, err::kInvalidFontFormat);
}

// The whole stream in one engine allocation.
struct StreamBytes {
  // Freed by the destructor when a load returns or raises; nothing the font keeps may point into
  // it, which is why the tables are copied out.
  EngineContext* context;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  ~StreamBytes() { EngineFree(context, data); }
};

// Reads from the stream's start whatever its position; an empty stream or a short read is an
// invalid font.
void ReadWholeStream(EngineStream* stream, StreamBytes& bytes) {
  bytes.size = StreamGetSize(stream);
  StreamRewind(stream);
  if (bytes.size == 0) Invalid(bytes.context);
  bytes.data = static_cast<uint8_t*>(EngineAlloc(bytes.context, bytes.size));
  if (StreamRead(stream, bytes.data, bytes.size) != bytes.size) Invalid(bytes.context);
}

// Offset of the face's offset table: a collection header (version 1 or 2)
// lists one per face.
uint32_t FaceOffset(const FontBytes& file, uint32_t faceIndex) {
  // Without a collection header only face 0 exists, at offset 0. In a collection the face count
  // sits at byte 8 and the offsets from byte 12, so face 2's offset is the word at byte 20; that
  // offset is checked by the reads that follow.
  if (file.U32(0) != kCollection) {
    if (faceIndex != 0) Invalid(file.context);
    return 0;
  }
  const uint32_t faceCount = file.U32(8);
  if (faceIndex >= faceCount) Invalid(file.context);
  return file.U32(12 + 4ull * faceIndex);
}

// Reads and checks the face's table directory.
void ReadDirectory(const FontBytes& file, uint32_t faceIndex, TrueTypeFont* font) {
  const uint32_t base = FaceOffset(file, faceIndex);
  const uint32_t version = file.U32(base);
  // CFF outlines ("OTTO") are a font the engine cannot subset, refused as
  // such; anything else is not a font.
  if (version == kVersionCff) RaiseError(file.context, err::kOpenTypeCffFont);
  if (version != kVersionTrueType && version != kVersionApple) Invalid(file.context);
  // numTables, then one 16-byte entry per table from base + 12; the whole directory is
  // bounds-checked before any entry is read, and an empty one still gets a one-entry allocation.
  const uint16_t count = file.U16(base + 4);
  file.Require(base + 12, 16ull * count);
  font->tables = static_cast<TrueTypeTableEntry*>(
      EngineAlloc(font->context, sizeof(TrueTypeTableEntry) * (count ? count : 1)));
  font->tableCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = base + 12 + 16ull * i;
    TrueTypeTableEntry& table = font->tables[i];
    table = {file.U32(entry), file.U32(entry + 4), file.U32(entry + 8), file.U32(entry + 12)};
    // Every table must lie inside the file, so later copies from its offset and length need no
    // check; Require adds in 64 bits, so a huge offset cannot wrap.
    file.Require(table.offset, table.length);
  }
}

const TrueTypeTableEntry* FindTable(const TrueTypeFont* font, uint32_t tag) {
  for (uint32_t i = 0; i < font->tableCount; ++i) {
    if (font->tables[i].tag == tag) return &font->tables[i];
  }
  return nullptr;
}

// A required table of at least minimum bytes.
const TrueTypeTableEntry& RequireTable(const TrueTypeFont* font, uint32_t tag,
                                       uint32_t minimum) {
  const TrueTypeTableEntry* table = FindTable(font, tag);
  if (!table || table->length < minimum) Invalid(font->context);
  return *table;
}

// An absent table leaves the copy zeroed (present 0); a present empty table sets present with null
// data.
void CopyTable(const FontBytes& file, const TrueTypeFont* font, uint32_t tag,
               TrueTypeTable& copy) {
  const TrueTypeTableEntry* table = FindTable(font, tag);
  if (!table) return;
  copy.present = 1;
  copy.length = table->length;
  if (table->length == 0) return;
  copy.data = static_cast<uint8_t*>(EngineAlloc(font->context, table->length));
  std::memcpy(copy.data, file.data + table->offset, table->length);
}

// head, hhea and maxp are copied at fixed sizes: a shorter table is invalid, a longer one keeps
// only its first bytes. The fields are then read from these copies.
void ReadFixedTables(const FontBytes& file, TrueTypeFont* font) {
  const TrueTypeTableEntry& head = RequireTable(font, truetype::kTagHead, sizeof font->head);
  const TrueTypeTableEntry& hhea = RequireTable(font, truetype::kTagHhea, sizeof font->hhea);
  const TrueTypeTableEntry& maxp = RequireTable(font, truetype::kTagMaxp, sizeof font->maxp);
  std::memcpy(font->head, file.data + head.offset, sizeof font->head);
  std::memcpy(font->hhea, file.data + hhea.offset, sizeof font->hhea);
  std::memcpy(font->maxp, file.data + maxp.offset, sizeof font->maxp);

  const FontBytes headBytes{font->context, font->head, sizeof font->head};
  font->unitsPerEm = headBytes.U16(truetype::kHeadUnitsPerEm);
  font->indexToLocFormat = headBytes.I16(truetype::kHeadIndexToLocFormat);
  if (font->unitsPerEm < kMinUnitsPerEm || font->unitsPerEm > kMaxUnitsPerEm) {
    Invalid(font->context);
  }
  if (font->indexToLocFormat != 0 && font->indexToLocFormat != 1) Invalid(font->context);
  font->glyphCount = FontBytes{font->context, font->maxp, sizeof font->maxp}.U16(
      truetype::kMaxpNumGlyphs);
  if (font->glyphCount == 0) Invalid(font->context);
  font->numberOfHMetrics = FontBytes{font->context, font->hhea, sizeof font->hhea}.U16(
      truetype::kHheaNumberOfHMetrics);
  // At least one long metric and no more than the glyphs, which also keeps the subtraction in
  // ReadWholeTables from wrapping.
  if (font->numberOfHMetrics == 0 || font->numberOfHMetrics > font->glyphCount) {
    Invalid(font->context);
  }
}

void ReadWholeTables(const FontBytes& file, TrueTypeFont* font) {
  // hmtx: the long metrics, then one bearing for each further glyph.
  const uint64_t hmtxSize =
      4ull * font->numberOfHMetrics + 2ull * (font->glyphCount - font->numberOfHMetrics);
  // With 10 glyphs and 4 long metrics hmtx must hold 4*4 + 2*6 = 28 bytes; the largest possible
  // size still fits 32 bits.
  RequireTable(font, truetype::kTagHmtx, static_cast<uint32_t>(hmtxSize));
  const uint32_t locaEntry = font->indexToLocFormat == 0 ? 2 : 4;
  // glyphCount + 1 entries, since the last glyph's end is the entry after it: 22 bytes for 10
  // glyphs in short format.
  RequireTable(font, truetype::kTagLoca, locaEntry * (font->glyphCount + 1u));
  RequireTable(font, truetype::kTagGlyf, 0);
  RequireTable(font, truetype::kTagCmap, 4);
  CopyTable(file, font, truetype::kTagHmtx, font->hmtx);
  CopyTable(file, font, truetype::kTagLoca, font->loca);
  CopyTable(file, font, truetype::kTagGlyf, font->glyf);
  CopyTable(file, font, truetype::kTagCmap, font->cmapTable);
  CopyTable(file, font, truetype::kTagPrep, font->prep);
  CopyTable(file, font, truetype::kTagFpgm, font->fpgm);
  CopyTable(file, font, truetype::kTagCvt, font->cvt);
  CopyTable(file, font, truetype::kTagName, font->name);
  CopyTable(file, font, truetype::kTagPost, font->post);
  // isFixedPitch is a 32-bit field at byte 12, so post needs 16 bytes; otherwise fixedPitch stays
  // 0.
  if (font->post.present && font->post.length >= 16) {
    const FontBytes post{font->context, font->post.data, font->post.length};
    font->fixedPitch = post.U32(truetype::kPostIsFixedPitch) != 0;
  }
}

uint32_t LocaOffset(const TrueTypeFont* font, uint32_t glyph) {
  const FontBytes loca{font->context, font->loca.data, font->loca.length};
  // Short format stores half offsets: a stored 16 means byte 32 of glyf.
  if (font->indexToLocFormat == 0) return 2u * loca.U16(2ull * glyph);
  return loca.U32(4ull * glyph);
}

// A composite glyph's component records must lie inside its data and name
// glyphs of the font.
void CheckComponents(const TrueTypeFont* font, const TrueTypeGlyph& glyph) {
  // Walks the records as ForEachComponent will, but with bounds-checked reads: each flags word and
  // glyph index must be inside the data, the index must name a glyph of the font, and the
  // arguments the flags call for must fit too, so the later unchecked walks stay inside the glyph.
  const FontBytes data{font->context, glyph.data, glyph.length};
  uint64_t offset = truetype::kGlyphHeaderSize;
  for (;;) {
    const uint16_t flags = data.U16(offset);
    if (data.U16(offset + 2) >= font->glyphCount) Invalid(font->context);
    offset += 4 + truetype::ComponentArgumentSize(flags);
    data.Require(0, offset);
    if ((flags & truetype::kMoreComponents) == 0) return;
  }
}

// Glyph g's data runs from loca[g] to loca[g + 1]; offsets never decrease
// and stay inside glyf.
void ReadGlyphs(TrueTypeFont* font) {
  // Zeroed, so used and newNumber start at 0 and an empty glyph keeps null data.
  font->glyphs = static_cast<TrueTypeGlyph*>(
      EngineAlloc(font->context, sizeof(TrueTypeGlyph) * font->glyphCount));
  std::memset(font->glyphs, 0, sizeof(TrueTypeGlyph) * font->glyphCount);
  uint32_t start = LocaOffset(font, 0);
  for (uint32_t g = 0; g < font->glyphCount; ++g) {
    const uint32_t end = LocaOffset(font, g + 1);
    if (end < start || end > font->glyf.length) Invalid(font->context);
    TrueTypeGlyph& glyph = font->glyphs[g];
    glyph.length = end - start;
    glyph.data = glyph.length ? font->glyf.data + start : nullptr;
    // Any glyph with data must hold the full 10-byte header that IsComposite and the component
    // walks read.
    if (glyph.length > 0 && glyph.length < truetype::kGlyphHeaderSize) Invalid(font->context);
    if (truetype::IsComposite(glyph)) CheckComponents(font, glyph);
    start = end;
  }
}

// The offset of the cmap subtable text is mapped through: the first
// platform 3 / encoding 1 (Windows Unicode) subtable, else the first
// format 4 subtable of platform 0 (Unicode), which maps the same 16-bit
// codes. A font with neither maps no character and is refused as such.
uint32_t FindUnicodeSubtable(const FontBytes& cmap) {
  // numTables at byte 2, then 8-byte encoding records from byte 4: platform, encoding, subtable
  // offset.
  const uint16_t count = cmap.U16(2);
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t record = 4 + 8ull * i;
    // The Windows Unicode subtable is taken at its offset without a format check; ReadCmap refuses
    // it if it is not format 4, without trying platform 0.
    if (cmap.U16(record) == 3 && cmap.U16(record + 2) == 1) return cmap.U32(record + 4);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t record = 4 + 8ull * i;
    if (cmap.U16(record) != 0) continue;
    const uint32_t subtable = cmap.U32(record + 4);
    if (cmap.U16(subtable) == 4) return subtable;
  }
  RaiseError(cmap.context, err::kNoUnicodeCmap);
}

// The Unicode subtable; it must be format 4 with ascending, disjoint
// segments.
void ReadCmap(TrueTypeFont* font) {
  const FontBytes cmap{font->context, font->cmapTable.data, font->cmapTable.length};
  const uint32_t subtable = FindUnicodeSubtable(cmap);
  if (cmap.U16(subtable) != 4) Invalid(font->context);
  // Some fonts overstate the length; the table's end bounds it too.
  const uint32_t length = cmap.U16(subtable + 2u);
  // Checked before available is computed, so the subtraction cannot wrap. A length field of 600
  // with 500 bytes left gives a 500-byte view.
  cmap.Require(subtable, 14);
  const uint32_t available = font->cmapTable.length - subtable;
  const FontBytes sub{font->context, cmap.data + subtable, length < available ? length : available};
  TrueTypeCmap& map = font->cmap;
  map.segCountX2 = sub.U16(6);
  map.searchRange = sub.U16(8);
  map.entrySelector = sub.U16(10);
  map.rangeShift = sub.U16(12);
  const uint32_t segments = map.segCountX2 / 2u;
  if (segments == 0 || (map.segCountX2 & 1) != 0) Invalid(font->context);
  const uint32_t arraysStart = 14;
  // endCode starts at 14 and a 2-byte pad follows it, then startCode, idDelta and idRangeOffset:
  // with 3 segments glyphIdArray starts at 14 + 24 + 2 = 40.
  const uint32_t glyphIdStart = arraysStart + 8 * segments + 2;
  sub.Require(0, glyphIdStart);
  // glyphIdArray is whatever the clamped subtable holds after that, an odd last byte dropped.
  map.glyphIdCount = (sub.size - glyphIdStart) / 2;
  const uint32_t words = 4 * segments + map.glyphIdCount;
  // One allocation for all five arrays; endCode is its start, which is what TrueTypeFontFree
  // frees.
  uint16_t* all = static_cast<uint16_t*>(EngineAlloc(font->context, 2ull * words));
  map.endCode = all;
  map.startCode = all + segments;
  map.idDelta = all + 2 * segments;
  map.idRangeOffset = all + 3 * segments;
  map.glyphIdArray = all + 4 * segments;
  for (uint32_t i = 0; i < segments; ++i) {
    map.endCode[i] = sub.U16(arraysStart + 2 * i);
    map.startCode[i] = sub.U16(arraysStart + 2 + 2 * (segments + i));
    map.idDelta[i] = sub.U16(arraysStart + 2 + 2 * (2 * segments + i));
    map.idRangeOffset[i] = sub.U16(arraysStart + 2 + 2 * (3 * segments + i));
    if (map.startCode[i] > map.endCode[i]) Invalid(font->context);
    // Segments must be ascending and disjoint, which keeps the char list sorted by code.
    if (i > 0 && map.startCode[i] <= map.endCode[i - 1]) Invalid(font->context);
  }
  for (uint32_t i = 0; i < map.glyphIdCount; ++i) {
    map.glyphIdArray[i] = sub.U16(glyphIdStart + 2ull * i);
  }
}

// Glyph of code c in segment i; an index outside glyphIdArray raises
// 0x10024, a glyph beyond the font gives glyph 0.
uint16_t CmapGlyph(const TrueTypeFont* font, uint32_t i, uint16_t code) {
  const TrueTypeCmap& map = font->cmap;
  if (code < map.startCode[i] || code > map.endCode[i]) return 0;
  uint16_t glyph;
  // The glyph is code plus idDelta modulo 65536, so code 65 with idDelta 65507 gives glyph 36.
  if (map.idRangeOffset[i] == 0) {
    glyph = static_cast<uint16_t>(code + map.idDelta[i]);
  } else {
    // idRangeOffset is a byte offset from its own slot, which is i words into its array, and
    // glyphIdArray starts segments words after that array's start. With 2 segments, i 1,
    // idRangeOffset 4 and the segment's second code, the index is 2 + 1 - 2 + 1 = 2.
    const int64_t index = map.idRangeOffset[i] / 2 + static_cast<int64_t>(i) -
                          static_cast<int64_t>(map.segCountX2 / 2) + (code - map.startCode[i]);
    if (index < 0 || index >= map.glyphIdCount) Invalid(font->context);
    glyph = map.glyphIdArray[index];
    if (glyph != 0) glyph = static_cast<uint16_t>(glyph + map.idDelta[i]);
  }
  return glyph < font->glyphCount ? glyph : 0;
}

// One entry per code of every segment, in segment order (so by code),
// stopping before 0xFFFF.
void BuildCharList(TrueTypeFont* font) {
  // Counts first so the list is one exact allocation; 0xFFFF is left out, so a segment 0xFFF0 to
  // 0xFFFF gives 15 entries.
  const uint32_t segments = font->cmap.segCountX2 / 2u;
  uint32_t count = 0;
  for (uint32_t i = 0; i < segments; ++i) {
    const uint32_t end = font->cmap.endCode[i] < 0xFFFF ? font->cmap.endCode[i] : 0xFFFE;
    if (font->cmap.startCode[i] <= end) count += end - font->cmap.startCode[i] + 1;
  }
  font->chars = static_cast<TrueTypeCharEntry*>(
      EngineAlloc(font->context, sizeof(TrueTypeCharEntry) * (count ? count : 1)));
  font->charCount = 0;
  for (uint32_t i = 0; i < segments; ++i) {
    for (uint32_t code = font->cmap.startCode[i]; code <= font->cmap.endCode[i] && code < 0xFFFF;
         ++code) {
      const uint16_t glyph = CmapGlyph(font, i, static_cast<uint16_t>(code));
      // The width comes from hmtx, so this must follow ReadWholeTables; used starts at 0.
      font->chars[font->charCount++] = {static_cast<uint16_t>(code), glyph,
                                        TrueTypeGlyphWidth(font, glyph), 0};
    }
  }
}

}  // namespace

// The steps run in this order because each reads what the one before produced: the directory finds
// the tables, head, hhea and maxp give the sizes the other tables are checked against, the glyphs
// need loca and glyf, and the char list needs the cmap and hmtx.
TrueTypeFont* TrueTypeFontLoadStream(EngineContext* context, EngineStream* stream,
                                     uint32_t faceIndex) {
  StreamBytes bytes{context};
  ReadWholeStream(stream, bytes);
  const FontBytes file{context, bytes.data, bytes.size};
  auto* font = static_cast<TrueTypeFont*>(EngineAlloc(context, sizeof(TrueTypeFont)));
  // Zeroed so every pointer not yet allocated is null when TrueTypeFontFree runs after a raise.
  std::memset(font, 0, sizeof(TrueTypeFont));
  font->context = context;
  EngineTry(
      context,
      [&] {
        ReadDirectory(file, faceIndex, font);
        ReadFixedTables(file, font);
        ReadWholeTables(file, font);
        ReadGlyphs(font);
        ReadCmap(font);
        BuildCharList(font);
      },
      [&] { TrueTypeFontFree(context, font); });
  return font;
}

TrueTypeFont* TrueTypeFontLoadDC(EngineContext* context, const FontHandle* handle) {
  if (!handle || !handle->path) RaiseError(context, err::kInvalidFontFormat);
  // Any failure to open the file other than running out of memory is reported as an invalid font.
  EngineStream* stream = EngineRecover(
      context, [&] { return StreamOpenFile(context, handle->path, 0); },
      [&](ErrorCode code) -> EngineStream* {
        RaiseError(context, code == err::kNotEnoughMemory ? code : err::kInvalidFontFormat);
      });
  Owned<EngineStream> guard{stream};
  TrueTypeFont* font = TrueTypeFontLoadStream(context, stream, handle->faceIndex);
  font->fromDevice = 1;
  return font;
}

// Glyph records point into the glyf copy and the cmap arrays share the block at endCode, so
// neither is freed on its own.
void TrueTypeFontFree(EngineContext* context, TrueTypeFont* font) {
  if (!font) return;
  for (TrueTypeTable* table : {&font->hmtx, &font->loca, &font->prep, &font->fpgm, &font->cvt,
                               &font->name, &font->post, &font->cmapTable, &font->glyf}) {
    EngineFree(context, table->data);
  }
  EngineFree(context, font->tables);
  EngineFree(context, font->cmap.endCode);
  EngineFree(context, font->glyphs);
  EngineFree(context, font->chars);
  EngineFree(context, font);
}

uint8_t* TrueTypeReadNameTable(EngineContext* context, EngineStream* stream, uint32_t* length,
                               uint32_t faceIndex) {
  StreamBytes bytes{context};
  ReadWholeStream(stream, bytes);
  const FontBytes file{context, bytes.data, bytes.size};
  // Only the directory is read: tables starts null and tableCount 0, and the guard frees the
  // entries on every path.
  TrueTypeFont directory{};
  directory.context = context;
  struct DirectoryGuard {
    TrueTypeFont& font;
    ~DirectoryGuard() { EngineFree(font.context, font.tables); }
  } guard{directory};
  ReadDirectory(file, faceIndex, &directory);
  // At least the 6-byte name table header: format, count and string offset. The caller owns the
  // copy.
  const TrueTypeTableEntry& name = RequireTable(&directory, truetype::kTagName, 6);
  auto* copy = static_cast<uint8_t*>(EngineAlloc(context, name.length));
  std::memcpy(copy, file.data + name.offset, name.length);
  *length = name.length;
  return copy;
}

}  // namespace tavex
