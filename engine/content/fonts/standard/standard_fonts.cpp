// The standard 14 fonts: a Type1 font dictionary without a program, and
// widths from the published metrics in one of four encodings.
#include "engine/content/fonts/document_fonts.h"
#include "engine/content/fonts/font_list_detail.h"
#include "engine/content/fonts/standard/standard_metrics.h"
#include "engine/core/base/owned.h"

namespace tavex {
namespace {

// One entry per standard font, indexed by the font number a record stores: the name written as
// BaseFont and the ascent and descent copied into a new record's metrics.
struct StandardFontInfo {
  const char* baseFont;
  int16_t ascent;
  int16_t descent;
};

// Ascent and descent are these values, whatever other metrics of the fonts
// give.
constexpr StandardFontInfo kStandardFonts[14] = {
    {"Helvetica", 728, -210},        {"Helvetica-Bold", 728, -210},
    {"Helvetica-Oblique", 728, -208}, {"Helvetica-BoldOblique", 728, -210},
    {"Times-Roman", 613, -188},      {"Times-Bold", 633, -209},
    {"Times-Italic", 613, -188},     {"Times-BoldItalic", 633, -216},
    {"Courier", 693, -216},          {"Courier-Bold", 677, -216},
    {"Courier-Oblique", 694, -216},  {"Courier-BoldOblique", 677, -216},
    {"Symbol", 1000, 0},             {"ZapfDingbats", 1000, 0},
};

// Indexed by the record's encoding and written as the Encoding name of a Latin font;
// NewStandardFontDict never reads the PDFDocEncoding entry, since that encoding gets a dictionary
// instead.
constexpr const char* kEncodingNames[4] = {"PDFDocEncoding", "WinAnsiEncoding",
                                           "MacRomanEncoding", "StandardEncoding"};
// Fonts up to this index (the Helvetica, Times and Courier entries of kStandardFonts) take an
// encoding; the two after it get no Encoding entry and match any encoding in DocAddStandardFont.
constexpr uint32_t kLastLatinFont = 11;

// Needs standard and encoding set first. For a Latin font each code goes through the encoding's
// glyph table to a glyph index, then to that font's width; Symbol and ZapfDingbats index their
// width tables by code directly.
void FillWidths(FontRecord* record) {
  for (uint32_t code = 0; code < 256; ++code) {
    uint16_t width;
    if (record->standard == kSymbol) {
      width = standard14::kSymbolWidths[code];
    } else if (record->standard == kZapfDingbats) {
      width = standard14::kDingbatsWidths[code];
    } else {
      const uint8_t glyph = standard14::kEncodingGlyphs[record->encoding][code];
      width = standard14::kLatinWidths[record->standard][glyph];
    }
    record->metrics.widths[code] = static_cast<int16_t>(width);
  }
}

// PDFDocEncoding is no font encoding a reader takes by name: its codes are
// written as WinAnsiEncoding with Differences where the two differ.
CosObject* NewPdfDocEncoding(EngineDocument* document) {
  EngineContext* context = document->context;
  // The keys are made first: a failure there must not strand a value.
  const Atom baseEncodingKey = AtomFromString(context, "BaseEncoding");
  const Atom differencesKey = AtomFromString(context, "Differences");
  CosObject* encoding = CosNewDict(document, 0, 3);
  // Frees the dictionary if a later step raises; Release hands it to the caller only once the
  // Differences are complete.
  Owned<CosObject> guard{encoding};
  CosDictPutOrFree(encoding, kNameType, fonts::NewName(document, kNameEncoding));
  CosDictPutOrFree(encoding, baseEncodingKey, fonts::NewName(document, kNameWinAnsiEncoding));
  CosObject* differences = CosNewArray(document, 0, 64);
  CosDictPutOrFree(encoding, differencesKey, differences);
  const uint8_t* pdfDoc = standard14::kEncodingGlyphs[kPdfDocEncoding];
  const uint8_t* winAnsi = standard14::kEncodingGlyphs[kWinAnsiEncoding];
  // A run of differing codes is written as its first code followed by one glyph name per code, and
  // a matching code ends the run. For instance, were only codes 10, 11 and 20 to differ, the array
  // would read 10, name, name, 20, name.
  bool inRun = false;
  for (uint32_t code = 0; code < 256; ++code) {
    if (pdfDoc[code] == winAnsi[code]) {
      inRun = false;
      continue;
    }
    if (!inRun) CosArrayAppendOrFree(differences, fonts::NewInteger(document, int32_t(code)));
    inRun = true;
    CosArrayAppendOrFree(
        differences,
        CosNewName(document, 0,
                   AtomFromString(context, standard14::kLatinGlyphNames[pdfDoc[code]])));
  }
  return guard.Release();
}

CosObject* NewStandardFontDict(EngineDocument* document, const FontRecord* record) {
  EngineContext* context = document->context;
  CosObject* dict = CosNewDict(document, 1, 4);
  CosDictPutOrFree(dict, kNameType, fonts::NewName(document, kNameFont));
  CosDictPutOrFree(dict, kNameSubtype, fonts::NewName(document, kNameType1));
  CosDictPutOrFree(
      dict, kNameBaseFont,
      CosNewName(document, 0, AtomFromString(context, kStandardFonts[record->standard].baseFont)));
  // Only Latin fonts get an Encoding; PDFDocEncoding becomes the dictionary built above, any other
  // encoding its name.
  if (record->standard <= kLastLatinFont) {
    CosDictPutOrFree(
        dict, kNameEncoding,
        record->encoding == kPdfDocEncoding
            ? NewPdfDocEncoding(document)
            : CosNewName(document, 0, AtomFromString(context, kEncodingNames[record->encoding])));
  }
  return dict;
}

}  // namespace

// Returns the font's index in the document's list, reusing a standard record of the same font and,
// for a Latin font, the same encoding; Symbol and ZapfDingbats match whatever encoding they were
// first added with.
uint32_t DocAddStandardFont(EngineDocument* document, uint32_t font, uint32_t encoding) {
  EngineContext* context = document->context;
  if (font > kZapfDingbats || encoding > kStandardEncoding) RaiseError(context, err::kOutOfBound);
  for (uint32_t i = 0; i < DocFontCount(document); ++i) {
    const auto* record = static_cast<const FontRecord*>(document->fonts->items[i]);
    if (record->kind == kFontStandard && record->standard == font &&
        (font > kLastLatinFont || record->encoding == encoding)) {
      return i;
    }
  }
  // The record is filled before its dictionary because FillWidths and NewStandardFontDict read
  // standard and encoding from it.
  FontRecord* record = fonts::NewRecord(document, kFontStandard);
  record->standard = static_cast<StandardFont>(font);
  record->encoding = static_cast<FontEncoding>(encoding);
  record->metrics.ascent = kStandardFonts[font].ascent;
  record->metrics.descent = kStandardFonts[font].descent;
  FillWidths(record);
  // A raise while building the dictionary frees the record, which is not yet in the list.
  EngineTry(
      context, [&] { record->fontDict = NewStandardFontDict(document, record); },
      [&] { EngineFree(context, record); });
  return fonts::AppendRecord(document, record, 1);
}

}  // namespace tavex
