// Embedding at save: the subset programs of every pending TrueType part,
// with Widths (8-bit part) or W and ToUnicode (Type0 part).
#include "engine/content/fonts/document_fonts.h"
#include "engine/content/fonts/font_list_detail.h"
#include "engine/core/base/engine_buffer.h"
#include "engine/core/base/owned.h"
#include "engine/core/base/writers.h"
#include "engine/core/filters/stream_decode.h"

namespace tavex {
namespace {

// ToUnicode lists its mappings in blocks of at most 100.
constexpr uint32_t kBfcharBlock = 100;

void WriteText(EngineStream* stream, const char* text) { StreamWriteString(stream, text); }

// Embeds only when the fontFile object is a stream; otherwise the dictionary entries are still
// rewritten. The subset is requested by the Unicode values of the used WinAnsi codes, gathered in
// code order at two bytes each, so the value count is the buffer size divided by 2.
void EmbedAnsiPart(EngineDocument* document, FontRecord* record) {
  EngineContext* context = document->context;
  AnsiFontPart* part = record->trueType->ansi;
  if (part->fontFile->kind == kCosStream) {
    EngineBuffer codes(context);
    for (uint32_t code = 0; code < 256; ++code) {
      if (!part->used[code]) continue;
      const uint16_t unicode = WinAnsiToUnicode(static_cast<uint8_t>(code));
      codes.Append(&unicode, sizeof unicode);
    }
    Owned<EngineStream> subset{TrueTypeBuildSubset(context, record->trueType->font,
                                                   reinterpret_cast<const uint16_t*>(codes.data()),
                                                   static_cast<uint32_t>(codes.size() / 2))};
    // Replaces the stream's data with the new subset, so a later save that finds the part pending
    // again writes a fresh program.
    fonts::PutFontProgram(part->fontFile, subset.get());
  }
  CosObject* dict = part->fontDict;
  CosDictPutOrFree(dict, kNameFirstChar, fonts::NewInteger(document, part->firstCode));
  CosDictPutOrFree(dict, kNameLastChar, fonts::NewInteger(document, part->lastCode));
  // Widths needs one entry for each code from FirstChar to LastChar: firstCode 32 and lastCode 34
  // give 3. When firstCode is above lastCode the count is 0, and the array is still created
  // (capacity 1) but left empty.
  const uint32_t count =
      part->firstCode <= part->lastCode ? part->lastCode - part->firstCode + 1u : 0u;
  CosObject* widths = CosNewArray(document, 0, count ? count : 1);
  CosDictPutOrFree(dict, kNameWidths, widths);
  // The count test keeps the loop from running when the range is empty. The uint32_t counter
  // cannot wrap at lastCode 255. Codes in the range that are not marked used get width 0.
  for (uint32_t code = part->firstCode; code <= part->lastCode && count; ++code) {
    const int32_t width = part->used[code] ? record->metrics.widths[code] : 0;
    CosArrayAppendOrFree(widths, fonts::NewInteger(document, width));
  }
  // Cleared so the next DocEmbedFonts skips this part until it is marked pending again.
  part->pending = 0;
}

// W: each used glyph and a one-element array of its advance; the glyphs of
// used characters in character order, then those shown by index alone.
void PutGlyphWidths(EngineDocument* document, const TrueTypeFont* font, CosObject* cidFont) {
  CosObject* widths = CosNewArray(document, 0, 20);
  CosDictPutOrFree(cidFont, kNameW, widths);
  // Each call adds one run of the form glyph [advance]: glyph 36 with advance 722 writes 36 [722].
  auto add = [&](uint16_t glyph, uint16_t advance) {
    CosArrayAppendOrFree(widths, fonts::NewInteger(document, glyph));
    CosObject* single = CosNewArray(document, 0, 1);
    CosArrayAppendOrFree(widths, single);
    CosArrayAppendOrFree(single, fonts::NewInteger(document, advance));
  };
  for (uint32_t i = 0; i < font->charCount; ++i) {
    if (font->chars[i].used) add(font->chars[i].glyph, font->chars[i].width);
  }
  // Glyphs drawn by index carry no character entry, so their advances come from the font's glyph
  // table instead.
  for (uint32_t glyph = 0; glyph < font->glyphCount; ++glyph) {
    if (font->glyphs[glyph].used) {
      add(static_cast<uint16_t>(glyph), TrueTypeGlyphWidth(font, static_cast<uint16_t>(glyph)));
    }
  }
}

// The CMap from glyph indexes to the characters that used them. The code
// space is always the whole two-byte range.
void WriteToUnicode(EngineStream* out, const TrueTypeFont* font, const char* name) {
  WriteText(out, "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << \n");
  WriteText(out, "/Registry (");
  WriteText(out, name);
  WriteText(out, "+0) /Ordering (T42UV) /Supplement 0 >> def\n/CMapName /");
  WriteText(out, name);
  WriteText(out, "+0 def \n/CMapType 2 def\n");
  WriteText(out, "1 begincodespacerange <0000> <ffff> endcodespacerange\n");
  // The number of used characters decides how many bfchar lines follow. 250 used gives blocks of
  // 100, 100 and 50.
  uint32_t remaining = 0;
  for (uint32_t i = 0; i < font->charCount; ++i) remaining += font->chars[i].used;
  uint32_t next = 0;
  // Because this is a do-while, at least one block is always written; with no used characters it
  // is "0 beginbfchar" followed by endbfchar.
  do {
    const uint32_t block = remaining > kBfcharBlock ? kBfcharBlock : remaining;
    StreamWriteInteger(out, static_cast<int32_t>(block));
    WriteText(out, " beginbfchar\n");
    // next carries across blocks and skips unused entries. It stays below charCount because only
    // used entries were counted into remaining.
    for (uint32_t written = 0; written < block; ++next) {
      const TrueTypeCharEntry& entry = font->chars[next];
      if (!entry.used) continue;
      WriteText(out, "<");
      // Each line maps a glyph index (the source code) to the character code that used it, both as
      // four hex digits.
      StreamWriteHex4(out, entry.glyph);
      WriteText(out, "> <");
      StreamWriteHex4(out, entry.code);
      WriteText(out, ">\n");
      ++written;
    }
    WriteText(out, "endbfchar\n");
    remaining -= block;
  } while (remaining > 0);
  WriteText(out, "endcmap CMapName currentdict /CMap defineresource pop end end");
}

void EmbedUnicodePart(EngineDocument* document, FontRecord* record) {
  EngineContext* context = document->context;
  UnicodeFontPart* part = record->trueType->unicode;
  TrueTypeFont* font = record->trueType->font;
  // W is rewritten on every embed whatever kind of object fontFile is; only the program itself
  // needs a stream.
  PutGlyphWidths(document, font, part->cidFont);
  if (part->fontFile->kind == kCosStream) {
    Owned<EngineStream> subset{TrueTypeBuildCidSubset(context, font)};
    fonts::PutFontProgram(part->fontFile, subset.get());
  }
  CosObject* toUnicode = part->toUnicode;
  // Filter is dropped, the data emptied and the filtered flag cleared, so the CMap goes in as
  // plain text and is then Flate-encoded once.
  CosDictRemove(toUnicode, WellKnownAtom(context, kNameFilter));
  EngineStream* data = CosStreamGetData(toUnicode);
  MemoryStreamReset(data, 0);
  toUnicode->stream.filtered = 0;
  WriteToUnicode(data, font, AtomToString(context, record->trueType->name));
  CosStreamFlateEncode(context, toUnicode);
  part->pending = 0;
}

}  // namespace

namespace fonts {

// Shared by both parts: any earlier Filter and data are discarded before the program is copied in
// and encoded.
void PutFontProgram(CosObject* fontFile, EngineStream* program) {
  EngineContext* context = CosContext(fontFile);
  CosDictRemove(fontFile, WellKnownAtom(context, kNameFilter));
  EngineStream* data = CosStreamGetData(fontFile);
  MemoryStreamReset(data, 0);
  fontFile->stream.filtered = 0;
  // Rewound so the copy starts at the program's first byte whatever position the builder left it
  // at.
  StreamRewind(program);
  StreamCopy(program, data);
  CosStreamFlateEncode(context, fontFile);
  // Length1 records the unencoded program size, taken from the source stream rather than from the
  // compressed data.
  CosDictPutOrFree(fontFile, kNameLength1,
                   NewInteger(fontFile->document, static_cast<int32_t>(StreamGetSize(program))));
}

}  // namespace fonts

// Only TrueType records are visited, and only the parts that exist and are pending; standard and
// Type 1 records are left untouched.
void DocEmbedFonts(EngineDocument* document) {
  for (uint32_t i = 0; i < DocFontCount(document); ++i) {
    auto* record = static_cast<FontRecord*>(document->fonts->items[i]);
    if (record->kind != kFontTrueType) continue;
    if (record->trueType->ansi && record->trueType->ansi->pending) EmbedAnsiPart(document, record);
    if (record->trueType->unicode && record->trueType->unicode->pending) {
      EmbedUnicodePart(document, record);
    }
  }
}

}  // namespace tavex
