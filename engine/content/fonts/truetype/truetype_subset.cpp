// The two subset font programs a PDF embeds: the 8-bit form (glyphs
// renumbered from 3, its own cmap, name and post) and the CID form (glyph
// numbers kept, for Identity-H).
#include <algorithm>
#include <cstring>

#include "engine/content/fonts/truetype/truetype_detail.h"
#include "engine/core/base/writers.h"

namespace tavex {
namespace {

using truetype::GlyphCopy;
using truetype::SfntTable;

// The largest glyf a short loca can address: offsets are stored halved in
// 16 bits.
constexpr uint32_t kShortLocaLimit = 0x1FFFE;
// The 8-bit subset's glyphs 0-2 are empty; the kept glyphs follow.
constexpr uint16_t kFirstKeptGlyph = 3;

void PutU16(EngineBuffer& buffer, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  buffer.Append(bytes, 2);
}

void PutU32(EngineBuffer& buffer, uint32_t value) {
  PutU16(buffer, static_cast<uint16_t>(value >> 16));
  PutU16(buffer, static_cast<uint16_t>(value));
}

// glyf and loca for a glyph sequence. In the short format each glyph's
// data is padded to an even length, since loca stores offsets halved.
struct GlyphTables {
  explicit GlyphTables(EngineContext* context) : glyf(context), loca(context) {}
  EngineBuffer glyf;
  EngineBuffer loca;
  int16_t format = 0;

  void AddOffset() {
    if (format == 0) {
      PutU16(loca, static_cast<uint16_t>(glyf.size() / 2));
    } else {
      PutU32(loca, static_cast<uint32_t>(glyf.size()));
    }
  }
  void Add(const TrueTypeGlyph& glyph) {
    AddOffset();
    glyf.Append(glyph.data, glyph.length);
    if (format == 0 && (glyph.length & 1) != 0) glyf.Push(0);
  }
};

uint64_t PaddedGlyphBytes(const TrueTypeGlyph& glyph) { return (glyph.length + 1ull) & ~1ull; }

struct CodeGlyph {
  uint16_t unicode;
  uint16_t glyph;  // new number
};

// cmap of the 8-bit subset: Macintosh Roman (format 0) by WinAnsi code and
// Windows Unicode (format 4) by character, both to the new glyph numbers.
void BuildCmap(EngineContext* context, EngineBuffer& cmap, const CodeGlyph* codes,
               uint32_t count) {
  constexpr uint32_t kFormat0Offset = 20;
  constexpr uint32_t kFormat0Length = 262;
  PutU16(cmap, 0);
  PutU16(cmap, 2);
  PutU16(cmap, 1);
  PutU16(cmap, 0);
  PutU32(cmap, kFormat0Offset);
  PutU16(cmap, 3);
  PutU16(cmap, 1);
  PutU32(cmap, kFormat0Offset + kFormat0Length);

  uint8_t byCode[256] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t code = UnicodeToWinAnsi(codes[i].unicode);
    // Format 0 holds glyph numbers in one byte.
    if (code != 0 && codes[i].glyph <= 255) byCode[code] = static_cast<uint8_t>(codes[i].glyph);
  }
  PutU16(cmap, 0);
  PutU16(cmap, kFormat0Length);
  PutU16(cmap, 0);
  cmap.Append(byCode, sizeof byCode);

  // A segment runs while codes and glyph numbers both rise by one.
  EngineBuffer starts(context);
  EngineBuffer ends(context);
  EngineBuffer deltas(context);
  for (uint32_t i = 0; i < count;) {
    uint32_t j = i;
    while (j + 1 < count && codes[j + 1].unicode == codes[j].unicode + 1 &&
           codes[j + 1].glyph == codes[j].glyph + 1) {
      ++j;
    }
    PutU16(starts, codes[i].unicode);
    PutU16(ends, codes[j].unicode);
    PutU16(deltas, static_cast<uint16_t>(codes[i].glyph - codes[i].unicode));
    i = j + 1;
  }
  // The closing segment maps 0xFFFF to glyph 0.
  PutU16(starts, 0xFFFF);
  PutU16(ends, 0xFFFF);
  PutU16(deltas, 1);
  const uint32_t segments = static_cast<uint32_t>(starts.size() / 2);
  uint16_t entrySelector = 0;
  while ((2u << entrySelector) <= segments) ++entrySelector;
  const uint16_t searchRange = static_cast<uint16_t>(2u << entrySelector);
  PutU16(cmap, 4);
  PutU16(cmap, static_cast<uint16_t>(16 + 8 * segments));
  PutU16(cmap, 0);
  PutU16(cmap, static_cast<uint16_t>(2 * segments));
  PutU16(cmap, searchRange);
  PutU16(cmap, entrySelector);
  PutU16(cmap, static_cast<uint16_t>(2 * segments - searchRange));
  cmap.Append(ends.data(), ends.size());
  PutU16(cmap, 0);
  cmap.Append(starts.data(), starts.size());
  cmap.Append(deltas.data(), deltas.size());
  for (uint32_t i = 0; i < segments; ++i) PutU16(cmap, 0);
}

// The fixed name table of the 8-bit subset: Macintosh Roman and Windows
// Unicode records for family, style, full name, PostScript name and
// unique identifier.
void BuildNameTable(EngineBuffer& name) {
  struct Record {
    uint16_t nameId;
    const char* text;
    uint16_t length;
  };
  static constexpr Record kRecords[] = {{1, "Arial", 5},   {2, "Regular", 7}, {4, "Arial", 5},
                                        {6, "ArialMT", 7}, {3, "Marvolix: Arial", 15}};
  // The Macintosh unique identifier carries 16 zero bytes after its text.
  constexpr uint16_t kMacUniqueIdPadding = 16;
  constexpr uint16_t kRecordCount = 10;
  PutU16(name, 0);
  PutU16(name, kRecordCount);
  PutU16(name, 6 + 12 * kRecordCount);
  uint16_t offset = 0;
  for (const Record& record : kRecords) {
    const uint16_t length =
        static_cast<uint16_t>(record.length + (record.nameId == 3 ? kMacUniqueIdPadding : 0));
    for (uint16_t value : {uint16_t{1}, uint16_t{0}, uint16_t{0}, record.nameId, length, offset}) {
      PutU16(name, value);
    }
    offset = static_cast<uint16_t>(offset + length);
  }
  for (const Record& record : kRecords) {
    const uint16_t length = static_cast<uint16_t>(2 * record.length);
    for (uint16_t value : {uint16_t{3}, uint16_t{1}, uint16_t{1033}, record.nameId, length, offset}) {
      PutU16(name, value);
    }
    offset = static_cast<uint16_t>(offset + length);
  }
  for (const Record& record : kRecords) {
    name.Append(record.text, record.length);
    if (record.nameId == 3) {
      for (uint16_t i = 0; i < kMacUniqueIdPadding; ++i) name.Push(0);
    }
  }
  for (const Record& record : kRecords) {
    for (uint16_t i = 0; i < record.length; ++i) PutU16(name, static_cast<uint8_t>(record.text[i]));
  }
  name.Push(0);
}

// The fixed post table of the 8-bit subset (version 2.0).
void BuildPostTable(EngineBuffer& post) {
  PutU32(post, 0x00020000);
  PutU32(post, 0);
  PutU16(post, static_cast<uint16_t>(-217));
  PutU16(post, 150);
  for (int i = 0; i < 5; ++i) PutU32(post, 0);
  PutU16(post, 4);
  for (uint16_t index : {0, 0, 258, 68}) PutU16(post, index);
  static constexpr char kCustomName[] = "afii10065";
  post.Push(sizeof kCustomName - 1);
  post.Append(kCustomName, sizeof kCustomName - 1);
}

// Appends the font's table of tag when it has one.
void AddSourceTable(SfntTable* tables, uint32_t& count, uint32_t tag, const TrueTypeTable& table) {
  if (table.present) tables[count++] = {tag, table.data, table.length};
}

// The code list of an 8-bit subset: the given codes, and for the code of a
// space alone the first character (by glyph number) with a WinAnsi code
// above 32, so that the subset is not empty.
void CollectCodes(EngineContext* context, const TrueTypeFont* font, const uint16_t* codes,
                  uint32_t count, EngineBuffer& list) {
  list.Append(codes, sizeof(uint16_t) * count);
  if (count != 1 || codes[0] != 32) return;
  // The reverse cmap gives each glyph its lowest code: the entries are in
  // code order, so a glyph's first entry is its code.
  EngineBuffer seen(context);
  for (uint32_t g = 0; g < font->glyphCount; ++g) seen.Push(0);
  uint16_t best = 0;
  uint32_t bestGlyph = UINT32_MAX;
  for (uint32_t i = 0; i < font->charCount; ++i) {
    const TrueTypeCharEntry& entry = font->chars[i];
    if (seen.data()[entry.glyph]) continue;
    seen.data()[entry.glyph] = 1;
    if (entry.glyph != 0 && entry.glyph < bestGlyph && UnicodeToWinAnsi(entry.code) > 32) {
      best = entry.code;
      bestGlyph = entry.glyph;
    }
  }
  if (bestGlyph != UINT32_MAX) list.Append(&best, sizeof best);
}

uint16_t GlyphOfCode(const TrueTypeFont* font, uint16_t code) {
  const TrueTypeCharEntry* entry = TrueTypeLookupChar(font, code);
  return entry ? entry->glyph : 0;
}

}  // namespace

EngineStream* TrueTypeBuildSubset(EngineContext* context, TrueTypeFont* font,
                                  const uint16_t* codes, uint32_t count) {
  EngineBuffer codeBuffer(context);
  CollectCodes(context, font, codes, count, codeBuffer);
  const auto* list = reinterpret_cast<const uint16_t*>(codeBuffer.data());
  const uint32_t listCount = static_cast<uint32_t>(codeBuffer.size() / 2);

  GlyphCopy glyphs(context, font, false);
  for (uint32_t i = 0; i < listCount; ++i) glyphs.Use(GlyphOfCode(font, list[i]));
  const uint32_t kept = glyphs.Renumber(kFirstKeptGlyph);
  const uint32_t total = kept + kFirstKeptGlyph;
  if (total > 0xFFFF) RaiseError(context, err::kInvalidFontFormat);

  GlyphTables glyphTables(context);
  uint64_t glyfBytes = 0;
  for (uint32_t g = 0; g < font->glyphCount; ++g) {
    if (glyphs[g].used) glyfBytes += PaddedGlyphBytes(glyphs[g]);
  }
  glyphTables.format = glyfBytes > kShortLocaLimit ? 1 : 0;
  EngineBuffer hmtx(context);
  const TrueTypeGlyph empty{nullptr, 0, 0, 0};
  for (uint16_t g = 0; g < kFirstKeptGlyph; ++g) glyphTables.Add(empty);
  PutU32(hmtx, 0);
  PutU32(hmtx, 0);
  const uint16_t second = font->glyphCount > 1 ? 1 : 0;
  PutU16(hmtx, truetype::GlyphAdvanceUnits(font, second));
  PutU16(hmtx, static_cast<uint16_t>(truetype::GlyphLeftSideBearing(font, second)));
  for (uint32_t g = 0; g < font->glyphCount; ++g) {
    if (!glyphs[g].used) continue;
    glyphTables.Add(glyphs[g]);
    PutU16(hmtx, truetype::GlyphAdvanceUnits(font, static_cast<uint16_t>(g)));
    PutU16(hmtx, static_cast<uint16_t>(truetype::GlyphLeftSideBearing(font, static_cast<uint16_t>(g))));
  }
  glyphTables.AddOffset();

  // Each code maps to its glyph's new number, sorted by character.
  EngineBuffer mapBuffer(context);
  for (uint32_t i = 0; i < listCount; ++i) {
    if (list[i] == 0xFFFF) continue;
    const CodeGlyph pair{list[i], glyphs[GlyphOfCode(font, list[i])].newNumber};
    mapBuffer.Append(&pair, sizeof pair);
  }
  auto* pairs = reinterpret_cast<CodeGlyph*>(mapBuffer.data());
  uint32_t pairCount = static_cast<uint32_t>(mapBuffer.size() / sizeof(CodeGlyph));
  std::sort(pairs, pairs + pairCount,
            [](const CodeGlyph& a, const CodeGlyph& b) { return a.unicode < b.unicode; });
  pairCount = static_cast<uint32_t>(
      std::unique(pairs, pairs + pairCount,
                  [](const CodeGlyph& a, const CodeGlyph& b) { return a.unicode == b.unicode; }) -
      pairs);
  EngineBuffer cmap(context);
  BuildCmap(context, cmap, pairs, pairCount);

  uint8_t head[sizeof font->head];
  uint8_t hhea[sizeof font->hhea];
  uint8_t maxp[sizeof font->maxp];
  std::memcpy(head, font->head, sizeof head);
  std::memcpy(hhea, font->hhea, sizeof hhea);
  std::memcpy(maxp, font->maxp, sizeof maxp);
  truetype::WriteU16(head + truetype::kHeadIndexToLocFormat, static_cast<uint16_t>(glyphTables.format));
  truetype::WriteU16(hhea + truetype::kHheaNumberOfHMetrics, static_cast<uint16_t>(total));
  truetype::WriteU16(maxp + truetype::kMaxpNumGlyphs, static_cast<uint16_t>(total));
  EngineBuffer name(context);
  BuildNameTable(name);
  EngineBuffer post(context);
  BuildPostTable(post);

  SfntTable tables[12];
  uint32_t tableCount = 0;
  tables[tableCount++] = {truetype::kTagCmap, cmap.data(), static_cast<uint32_t>(cmap.size())};
  AddSourceTable(tables, tableCount, truetype::kTagCvt, font->cvt);
  AddSourceTable(tables, tableCount, truetype::kTagFpgm, font->fpgm);
  tables[tableCount++] = {truetype::kTagGlyf, glyphTables.glyf.data(),
                          static_cast<uint32_t>(glyphTables.glyf.size())};
  tables[tableCount++] = {truetype::kTagHead, head, sizeof head};
  tables[tableCount++] = {truetype::kTagHhea, hhea, sizeof hhea};
  tables[tableCount++] = {truetype::kTagHmtx, hmtx.data(), static_cast<uint32_t>(hmtx.size())};
  tables[tableCount++] = {truetype::kTagLoca, glyphTables.loca.data(),
                          static_cast<uint32_t>(glyphTables.loca.size())};
  tables[tableCount++] = {truetype::kTagMaxp, maxp, sizeof maxp};
  tables[tableCount++] = {truetype::kTagName, name.data(), static_cast<uint32_t>(name.size())};
  tables[tableCount++] = {truetype::kTagPost, post.data(), static_cast<uint32_t>(post.size())};
  AddSourceTable(tables, tableCount, truetype::kTagPrep, font->prep);
  return truetype::WriteSfnt(context, tables, tableCount);
}

EngineStream* TrueTypeBuildCidSubset(EngineContext* context, TrueTypeFont* font) {
  GlyphCopy glyphs(context, font, true);
  glyphs.CloseComposites();
  for (uint32_t i = 0; i < font->charCount; ++i) {
    if (font->chars[i].used) glyphs.Use(font->chars[i].glyph);
  }
  // Numbers are kept: every glyph has its place, the unused ones empty.
  GlyphTables glyphTables(context);
  glyphTables.format = font->indexToLocFormat;
  const TrueTypeGlyph empty{nullptr, 0, 0, 0};
  for (uint32_t g = 0; g < font->glyphCount; ++g) glyphTables.Add(glyphs[g].used ? glyphs[g] : empty);
  glyphTables.AddOffset();

  SfntTable tables[10];
  uint32_t tableCount = 0;
  AddSourceTable(tables, tableCount, truetype::kTagCmap, font->cmapTable);
  AddSourceTable(tables, tableCount, truetype::kTagCvt, font->cvt);
  AddSourceTable(tables, tableCount, truetype::kTagFpgm, font->fpgm);
  tables[tableCount++] = {truetype::kTagGlyf, glyphTables.glyf.data(),
                          static_cast<uint32_t>(glyphTables.glyf.size())};
  tables[tableCount++] = {truetype::kTagHead, font->head, sizeof font->head};
  tables[tableCount++] = {truetype::kTagHhea, font->hhea, sizeof font->hhea};
  AddSourceTable(tables, tableCount, truetype::kTagHmtx, font->hmtx);
  tables[tableCount++] = {truetype::kTagLoca, glyphTables.loca.data(),
                          static_cast<uint32_t>(glyphTables.loca.size())};
  tables[tableCount++] = {truetype::kTagMaxp, font->maxp, sizeof font->maxp};
  AddSourceTable(tables, tableCount, truetype::kTagPrep, font->prep);
  return truetype::WriteSfnt(context, tables, tableCount);
}

}  // namespace tavex
