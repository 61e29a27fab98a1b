// Type 1 font programs in the font list: the program embedded at once in a
// FontFile stream, with its descriptor and simple font dictionary.
#include <cstring>

#include "engine/content/fonts/document_fonts.h"
#include "engine/content/fonts/font_list_detail.h"
#include "engine/content/fonts/type1/type1.h"
#include "engine/core/base/owned.h"
#include "engine/core/filters/stream_decode.h"

namespace tavex {
namespace {

struct ProgramGuard {
  Type1Program* program;
  ~ProgramGuard() { Type1ProgramFree(program); }
};

void BuildDictionaries(EngineDocument* document, FontRecord* record, const Type1Program& program) {
  EngineContext* context = document->context;
  Type1FontData* data = record->type1;
  const FontMetrics& metrics = record->metrics;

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
  CosDictPutOrFree(descriptor, kNameFontFile, file);

  CosObject* dict = data->fontDict = CosNewDict(document, 1, 7);
  CosDictPutOrFree(dict, kNameType, fonts::NewName(document, kNameFont));
  CosDictPutOrFree(dict, kNameSubtype, fonts::NewName(document, kNameType1));
  CosDictPutOrFree(dict, kNameBaseFont, CosNewName(document, 0, data->name));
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
    Owned<char> text{context, Type1ReadFontName(program.program)};
    return AtomFromString(context, text.get());
  }();
  const int32_t existing = fonts::FindRecord(document, kFontType1, name);
  if (existing >= 0) return static_cast<uint32_t>(existing);
  FontRecord* record = fonts::NewRecord(document, kFontType1);
  EngineTry(
      context,
      [&] {
        record->type1 = static_cast<Type1FontData*>(EngineAlloc(context, sizeof(Type1FontData)));
        *record->type1 = {name, nullptr, nullptr, nullptr};
        Type1ReadMetrics(program.program, &record->metrics);
        BuildDictionaries(document, record, *program.program);
      },
      [&] { fonts::FreeRecord(context, record); });
  return fonts::AppendRecord(document, record, 2);
}

uint32_t DocAddType1FontFile(EngineDocument* document, const char* path) {
  Owned<EngineStream> stream{StreamOpenFile(document->context, path, 0)};
  return DocAddType1Font(document, stream.get());
}

}  // namespace tavex
