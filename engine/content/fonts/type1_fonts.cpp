// Type 1 font programs in the font list: the program embedded at once in a
// FontFile stream, with its descriptor and simple font dictionary. Text in
// a Type 1 font is 8-bit WinAnsi text, so a program whose glyphs are Latin
// text is measured and written in WinAnsiEncoding; any other (a symbol
// font) keeps its built-in encoding.
#include <cstring>

#include "engine/content/fonts/document_fonts.h"
#include "engine/content/fonts/font_list_detail.h"
#include "engine/content/fonts/standard/standard_metrics.h"
#include "engine/content/fonts/type1/type1.h"
#include "engine/core/base/owned.h"
#include "engine/core/filters/stream_decode.h"

namespace tavex {
namespace {

// Frees the loaded program however DocAddType1Font leaves, including when reading its name, digest
// or metrics raises and when an existing record is returned.
struct ProgramGuard {
  Type1Program* program;
  ~ProgramGuard() { Type1ProgramFree(program); }
};

// The glyph name of each WinAnsi code; null where WinAnsi leaves the code
// undefined.
void WinAnsiGlyphNames(const char* names[256]) {
  for (uint32_t code = 0; code < 256; ++code) {
    // A zero entry marks a code WinAnsi leaves undefined; any other entry is an index into
    // kLatinGlyphNames.
    const uint8_t glyph = standard14::kEncodingGlyphs[kWinAnsiEncoding][code];
    names[code] = glyph ? standard14::kLatinGlyphNames[glyph] : nullptr;
  }
}

// The index of a record of the same program, or -1.
int32_t FindProgram(const EngineDocument* document, Atom name, uint64_t digest) {
  // A match needs kind, name and digest alike, so two programs sharing a FontName but differing in
  // content get separate records.
  for (uint32_t i = 0; i < DocFontCount(document); ++i) {
    const auto* record = static_cast<const FontRecord*>(document->fonts->items[i]);
    if (record->kind == kFontType1 && record->type1->name == name &&
        record->type1->digest == digest) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Creates the FontFile stream, the descriptor and the font dictionary, keeping each in the
// record's Type 1 data; each dictionary takes in the object it refers to.
void BuildDictionaries(EngineDocument* document, FontRecord* record, const Type1Program& program,
                       bool winAnsi) {
  EngineContext* context = document->context;
  Type1FontData* data = record->type1;
  const FontMetrics& metrics = record->metrics;

  // The program bytes are written raw and then Flate-encoded; Length1 to Length3 below give the
  // sizes of the program's parts, not of the compressed stream.
  CosObject* file = data->fontFile = CosNewStream(document, 1, 3);
  StreamWrite(CosStreamGetData(file), program.data, program.size);
  CosStreamFlateEncode(context, file);
  CosDictPutOrFree(file, kNameLength1, fonts::NewInteger(document, int32_t(program.length1)));
  CosDictPutOrFree(file, kNameLength2, fonts::NewInteger(document, int32_t(program.length2)));
  CosDictPutOrFree(file, kNameLength3, fonts::NewInteger(document, int32_t(program.length3)));

  CosObject* descriptor = data->descriptor = CosNewDict(document, 1, 10);
  CosDictPutOrFree(descriptor, kNameType, fonts::NewName(document, kNameFontDescriptor));
  CosDictPutOrFree(descriptor, kNameFontName, CosNewName(document, 0, data->name));
  CosDictPutOrFree(descriptor, kNameFlags, fonts::NewInteger(document, int32_t(metrics.flags)));
  CosDictPutOrFree(descriptor, kNameFontBBox, fonts::NewFontBox(document, metrics));
  CosDictPutOrFree(descriptor, kNameItalicAngle, fonts::NewInteger(document, metrics.italicAngle));
  CosDictPutOrFree(descriptor, kNameAscent, fonts::NewInteger(document, metrics.ascent));
  CosDictPutOrFree(descriptor, kNameDescent, fonts::NewInteger(document, metrics.descent));
  CosDictPutOrFree(descriptor, kNameCapHeight,
                   fonts::NewInteger(document, int32_t(metrics.capHeight)));
  CosDictPutOrFree(descriptor, kNameStemV, fonts::NewInteger(document, int32_t(metrics.stemWidth)));
  // The descriptor refers to the same stream object that data->fontFile keeps.
  CosDictPutOrFree(descriptor, kNameFontFile, file);

  CosObject* dict = data->fontDict = CosNewDict(document, 1, 8);
  CosDictPutOrFree(dict, kNameType, fonts::NewName(document, kNameFont));
  CosDictPutOrFree(dict, kNameSubtype, fonts::NewName(document, kNameType1));
  CosDictPutOrFree(dict, kNameBaseFont, CosNewName(document, 0, data->name));
  // Without the Encoding key a reader uses the program's built-in encoding, which is what the
  // widths hold in that case.
  if (winAnsi) {
    CosDictPutOrFree(dict, kNameEncoding, fonts::NewName(document, kNameWinAnsiEncoding));
  }
  // Codes 0 to 255 match the 256 widths appended below in code order.
  CosDictPutOrFree(dict, kNameFirstChar, fonts::NewInteger(document, 0));
  CosDictPutOrFree(dict, kNameLastChar, fonts::NewInteger(document, 255));
  CosDictPutOrFree(dict, kNameFontDescriptor, descriptor);
  CosObject* widths = CosNewArray(document, 0, 256);
  CosDictPutOrFree(dict, kNameWidths, widths);
  for (int16_t width : metrics.widths) {
    CosArrayAppendOrFree(widths, fonts::NewInteger(document, width));
  }
}

}  // namespace

uint32_t DocAddType1Font(EngineDocument* document, EngineStream* stream) {
  EngineContext* context = document->context;
  ProgramGuard program{Type1ProgramLoad(context, stream)};
  const Atom name = [&] {
    // Owned frees the engine-allocated name text once the atom is made.
    Owned<char> text{context, Type1ReadFontName(program.program)};
    return AtomFromString(context, text.get());
  }();
  const uint64_t digest = Type1ProgramDigest(program.program);
  // A program already in the list gives back its index, and no new record or dictionaries are
  // made.
  const int32_t existing = FindProgram(document, name, digest);
  if (existing >= 0) return static_cast<uint32_t>(existing);
  FontRecord* record = fonts::NewRecord(document, kFontType1);
  // A raise while filling the record frees it before it reaches the list, and the program guard
  // still frees the program.
  EngineTry(
      context,
      [&] {
        record->type1 = static_cast<Type1FontData*>(EngineAlloc(context, sizeof(Type1FontData)));
        *record->type1 = {name, digest, nullptr, nullptr, nullptr};
        // This fills the widths from the built-in encoding first; the WinAnsi widths overwrite
        // them only when the call below returns true, so a symbol font keeps its built-in widths.
        Type1ReadMetrics(program.program, &record->metrics);
        const char* names[256];
        WinAnsiGlyphNames(names);
        const bool winAnsi = Type1ReadEncodedWidths(program.program, names, record->metrics.widths);
        BuildDictionaries(document, record, *program.program, winAnsi);
      },
      [&] { fonts::FreeRecord(context, record); });
  return fonts::AppendRecord(document, record, 2);
}

uint32_t DocAddType1FontFile(EngineDocument* document, const char* path) {
  // Owned releases the file stream once the font has been added or a raise leaves.
  Owned<EngineStream> stream{StreamOpenFile(document->context, path, 0)};
  return DocAddType1Font(document, stream.get());
}

}  // namespace tavex
