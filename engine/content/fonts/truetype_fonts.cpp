// TrueType fonts in the font list: adding them, the characters text uses,
// and their simple (WinAnsi) and Type0 (Identity-H) dictionaries.
#include <cstring>

#include "engine/content/fonts/document_fonts.h"
#include "engine/content/fonts/font_list_detail.h"
#include "engine/core/base/owned.h"

namespace tavex {
namespace {

// PostScript name (name id 6) of a parsed font or of a raw name table.
constexpr uint16_t kPostScriptNameId = 6;

// Owned guards the text through the check and the atom call below. The text is empty when the name
// table has no Windows English record of this id under encoding 0 or 1, so such a font cannot be
// added.
Atom NameAtom(EngineContext* context, char* text) {
  Owned<char> guard{context, text};
  if (!text[0]) RaiseError(context, err::kCannotReceiveFontData);
  return AtomFromString(context, text);
}

// Adds a parsed font unless a record of the same PostScript name exists;
// the font is freed on every path that does not keep it.
uint32_t AddParsedFont(EngineDocument* document, TrueTypeFont* font, Atom name) {
  EngineContext* context = document->context;
  // A name already in the list returns that record's index, and this copy of the font is dropped,
  // so the first record of a PostScript name is the one kept.
  const int32_t existing = fonts::FindTrueTypeRecord(document, name);
  if (existing >= 0) {
    TrueTypeFontFree(context, font);
    return static_cast<uint32_t>(existing);
  }
  FontRecord* record = nullptr;
  // The cleanup frees the font directly only while no record holds it yet. Once record->trueType
  // points at it, the font is left to FreeRecord along with the record.
  EngineTry(
      context,
      [&] {
        record = fonts::NewRecord(document, kFontTrueType);
        record->trueType =
            static_cast<TrueTypeFontData*>(EngineAlloc(context, sizeof(TrueTypeFontData)));
        *record->trueType = {name, nullptr, nullptr, font};
      },
      [&] {
        if (!record || !record->trueType) TrueTypeFontFree(context, font);
        fonts::FreeRecord(context, record);
      });
  // Metrics are filled only after the record is built, so a failed build leaves no half-filled
  // record.
  TrueTypeFillMetrics(&record->metrics, font);
  return fonts::AppendRecord(document, record, 2);
}

}  // namespace

// If reading the name raises, the handler frees the loaded font. Otherwise ownership passes to
// AddParsedFont, which also frees it when the name is a duplicate.
uint32_t DocAddTrueTypeFontStream(EngineDocument* document, EngineStream* stream) {
  EngineContext* context = document->context;
  TrueTypeFont* font = TrueTypeFontLoadStream(context, stream);
  const Atom name = EngineTry(
      context,
      [&] { return NameAtom(context, TrueTypeGetName(context, kPostScriptNameId, font, nullptr)); },
      [&] { TrueTypeFontFree(context, font); });
  return AddParsedFont(document, font, name);
}

uint32_t DocAddTrueTypeFontFile(EngineDocument* document, const char* path) {
  // The stream is held only for this call; the loaded font is read from it in full here.
  Owned<EngineStream> stream{StreamOpenFile(document->context, path, 0)};
  return DocAddTrueTypeFontStream(document, stream.get());
}

// Only the name table is read first, so a font already in the list is found without loading it.
// Any failure to open the path is reported as kCannotReceiveFontData.
uint32_t DocAddFontFromDC(EngineDocument* document, const FontHandle* handle) {
  EngineContext* context = document->context;
  Atom name;
  {
    Owned<EngineStream> stream{EngineRecover(
        context, [&] { return StreamOpenFile(context, handle->path, 0); },
        [&](ErrorCode) -> EngineStream* { RaiseError(context, err::kCannotReceiveFontData); })};
    uint32_t length = 0;
    Owned<uint8_t> table{context,
                         TrueTypeReadNameTable(context, stream.get(), &length, handle->faceIndex)};
    name = NameAtom(context, TrueTypeGetNameFromTable(context, kPostScriptNameId, table.get(),
                                                      length, nullptr));
  }
  const int32_t existing = fonts::FindTrueTypeRecord(document, name);
  if (existing >= 0) return static_cast<uint32_t>(existing);
  return AddParsedFont(document, TrueTypeFontLoadDC(context, handle), name);
}

// Only a TrueType record that has its WinAnsi part records use. pending is set only for a new
// code, so repeated marks cost nothing. From the initial range of 255..32, marking 65 gives
// 65..65, and marking 10 after it gives 10..65. Marking only 10 gives 10..32, since lastCode never
// drops below its start of 32.
void FontMarkUsedCode(FontRecord* record, uint8_t code) {
  if (record->kind != kFontTrueType || !record->trueType->ansi) return;
  AnsiFontPart* part = record->trueType->ansi;
  if (part->used[code]) return;
  part->used[code] = 1;
  part->pending = 1;
  if (code < part->firstCode) part->firstCode = code;
  if (code > part->lastCode) part->lastCode = code;
}

// The text ends at its first zero byte, so code 0 is never marked.
void FontMarkUsedChars(FontRecord* record, const uint8_t* text) {
  if (!text) return;
  for (; *text; ++text) FontMarkUsedCode(record, *text);
}

namespace fonts {

// The array holds the four fontBox values in stored order. The guard releases it if an append
// raises.
CosObject* NewFontBox(EngineDocument* document, const FontMetrics& metrics) {
  CosObject* box = CosNewArray(document, 0, 4);
  Owned<CosObject> guard{box};
  for (int16_t value : metrics.fontBox) CosArrayAppendOrFree(box, NewInteger(document, value));
  return guard.Release();
}

// The values come from TrueTypeFillMetrics in 1/1000 em. CapHeight and StemV are the fixed values
// set there. The descriptor takes fontFile under FontFile2.
CosObject* NewTrueTypeDescriptor(EngineDocument* document, const FontRecord* record,
                                 CosObject* fontFile) {
  const FontMetrics& metrics = record->metrics;
  CosObject* descriptor = CosNewDict(document, 1, 11);
  CosDictPutOrFree(descriptor, kNameType, NewName(document, kNameFontDescriptor));
  CosDictPutOrFree(descriptor, kNameFontBBox, NewFontBox(document, metrics));
  CosDictPutOrFree(descriptor, kNameFontName, CosNewName(document, 0, record->trueType->name));
  CosDictPutOrFree(descriptor, kNameFlags, NewInteger(document, int32_t(metrics.flags)));
  CosDictPutOrFree(descriptor, kNameStemV, NewInteger(document, int32_t(metrics.stemWidth)));
  CosDictPutOrFree(descriptor, kNameCapHeight, NewInteger(document, int32_t(metrics.capHeight)));
  CosDictPutOrFree(descriptor, kNameAscent, NewInteger(document, metrics.ascent));
  CosDictPutOrFree(descriptor, kNameDescent, NewInteger(document, metrics.descent));
  CosDictPutOrFree(descriptor, kNameItalicAngle, NewInteger(document, metrics.italicAngle));
  CosDictPutOrFree(descriptor, kNameFontFile2, fontFile);
  return descriptor;
}

}  // namespace fonts

// The part is made at most once per record. The range starts inverted (firstCode 255, lastCode 32)
// so that the first marked code sets firstCode. pending starts at 1 so that the new dictionaries
// count as not yet written.
void FontEnsureAnsiDicts(EngineDocument* document, FontRecord* record) {
  if (record->kind != kFontTrueType || record->trueType->ansi) return;
  EngineContext* context = document->context;
  auto* part = static_cast<AnsiFontPart*>(EngineAlloc(context, sizeof(AnsiFontPart)));
  std::memset(part, 0, sizeof(AnsiFontPart));
  part->firstCode = 255;
  part->lastCode = 32;
  part->pending = 1;
  EngineTry(
      context,
      [&] {
        part->fontFile = CosNewStream(document, 1, 4);
        part->descriptor = fonts::NewTrueTypeDescriptor(document, record, part->fontFile);
        part->fontDict = CosNewDict(document, 1, 8);
        CosObject* dict = part->fontDict;
        CosDictPutOrFree(dict, kNameType, fonts::NewName(document, kNameFont));
        CosDictPutOrFree(dict, kNameSubtype, fonts::NewName(document, kNameTrueType));
        CosDictPutOrFree(dict, kNameFontDescriptor, part->descriptor);
        CosDictPutOrFree(dict, kNameEncoding, fonts::NewName(document, kNameWinAnsiEncoding));
        CosDictPutOrFree(dict, kNameBaseFont, CosNewName(document, 0, record->trueType->name));
      },
      [&] { EngineFree(context, part); });
  record->trueType->ansi = part;
}

// The CID font, with a default width of 1000 and Identity ordering, is the single descendant of a
// Type0 font using Identity-H. The ToUnicode stream is created empty here.
void FontEnsureUnicodeDicts(EngineDocument* document, FontRecord* record) {
  if (record->kind != kFontTrueType || record->trueType->unicode) return;
  EngineContext* context = document->context;
  auto* part = static_cast<UnicodeFontPart*>(EngineAlloc(context, sizeof(UnicodeFontPart)));
  std::memset(part, 0, sizeof(UnicodeFontPart));
  part->pending = 1;
  const Atom name = record->trueType->name;
  EngineTry(
      context,
      [&] {
        part->fontFile = CosNewStream(document, 1, 4);
        part->descriptor = fonts::NewTrueTypeDescriptor(document, record, part->fontFile);
        CosObject* cid = part->cidFont = CosNewDict(document, 1, 8);
        CosDictPutOrFree(cid, kNameType, fonts::NewName(document, kNameFont));
        CosDictPutOrFree(cid, kNameBaseFont, CosNewName(document, 0, name));
        CosDictPutOrFree(cid, kNameSubtype, fonts::NewName(document, kNameCIDFontType2));
        CosObject* info = CosNewDict(document, 0, 3);
        CosDictPutOrFree(cid, kNameCIDSystemInfo, info);
        CosDictPutOrFree(info, kNameOrdering, CosNewString(document, 0, "Identity", 8));
        CosDictPutOrFree(info, kNameRegistry, CosNewString(document, 0, "Adobe", 5));
        CosDictPutOrFree(info, kNameSupplement, fonts::NewInteger(document, 0));
        CosDictPutOrFree(cid, kNameFontDescriptor, part->descriptor);
        CosDictPutOrFree(cid, kNameDW, fonts::NewInteger(document, 1000));
        part->toUnicode = CosNewStream(document, 1, 4);
        CosObject* type0 = part->type0 = CosNewDict(document, 1, 6);
        CosDictPutOrFree(type0, kNameType, fonts::NewName(document, kNameFont));
        CosDictPutOrFree(type0, kNameSubtype, fonts::NewName(document, kNameType0));
        CosDictPutOrFree(type0, kNameBaseFont, CosNewName(document, 0, name));
        CosDictPutOrFree(type0, kNameEncoding,
                         CosNewName(document, 0, AtomFromString(context, "Identity-H")));
        CosObject* descendants = CosNewArray(document, 0, 1);
        CosDictPutOrFree(type0, kNameDescendantFonts, descendants);
        CosArrayAppendOrFree(descendants, cid);
        CosDictPutOrFree(type0, kNameToUnicode, part->toUnicode);
      },
      [&] { EngineFree(context, part); });
  record->trueType->unicode = part;
}

}  // namespace tavex
