// The default appearance (DA) of text and choice fields, and the font it
// names in the form's default resources (DR).
#include <charconv>
#include <cstring>

#include "engine/content/fonts/document_fonts.h"
#include "engine/core/base/engine_buffer.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/objects/cos_put.h"
#include "engine/forms/fields/field_widgets.h"

namespace tavex {
namespace {

// The names under which viewers know the standard fonts in a form's DR.
constexpr const char* kStandardFontNames[] = {
    "Helv", "HeBo", "HeOb", "HeBO", "TiRo", "TiBo", "TiIt",
    "TiBI", "Cour", "CoBo", "CoOb", "CoBO", "Symb", "ZaDb",
};
constexpr uint32_t kStandardFontCount = 14;

// The font dictionary that shows the field's text, as the canvas writes it
// for 8-bit text: a standard font in WinAnsiEncoding, a TrueType font's
// simple part, a Type 1 font.
CosObject* FieldFontObject(EngineDocument* document, const FieldFont& font) {
  if (font.standard) {
    const uint32_t number = font.fontNumber < kStandardFontCount ? font.fontNumber : kHelvetica;
    const uint32_t index = DocAddStandardFont(document, number, kWinAnsiEncoding);
    return DocGetFont(document, static_cast<int32_t>(index))->fontDict;
  }
  FontRecord* record = DocGetFont(document, static_cast<int32_t>(font.fontNumber));
  switch (record->kind) {
    case kFontTrueType:
      FontEnsureAnsiDicts(document, record);
      return record->trueType->ansi->fontDict;
    case kFontType1:
      return record->type1->fontDict;
    case kFontStandard:
      break;
  }
  return record->fontDict;
}

bool HoldsObject(CosObject* dict, Atom key, const CosObject* object) {
  const CosObject* value = CosDictGetRaw(dict, key);
  return value->kind == kCosReference && value->reference.number == object->number &&
         value->reference.generation == object->generation;
}

// The key of DR's Font dictionary under which the font sits for DA. A
// standard font takes its short name when that key is free or holds it
// already; otherwise a key that holds the font is reused, or the font is
// put under a new "Fnt" key, so DA never names another field's font.
Atom ResourceKeyForFont(CosObject* formResources, CosObject* font, const char* standardName) {
  EngineDocument* document = formResources->document;
  EngineContext* context = document->context;
  const Atom fontKey = WellKnownAtom(context, kNameFont);
  CosObject* fonts = CosDictGet(formResources, fontKey);
  if (CosGetKind(fonts) != kCosDict) {
    fonts = CosNewDict(document, 0, 5);
    CosDictPutOrFree(formResources, fontKey, fonts);
  }
  if (standardName) {
    const Atom key = AtomFromString(context, standardName);
    if (HoldsObject(fonts, key, font)) return key;
    if (CosDictGetRaw(fonts, key) == CosGetNull(document)) {
      CosDictPut(fonts, key, font);
      return key;
    }
  }
  uint32_t counter = 0;
  return DictAddUniqueKey(document, fonts, "Fnt", counter, font);
}

// Appends the number with two decimals and a point, whatever the locale.
void AppendNumber(EngineBuffer& text, double value) {
  char digits[400];
  const auto result =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
  text.Append(digits, static_cast<size_t>(result.ptr - digits));
}

void AppendText(EngineBuffer& text, const char* part) { text.Append(part, std::strlen(part)); }

}  // namespace

const char* FieldFontResourceName(PageCanvas* canvas, uint32_t fontNumber, uint8_t standard) {
  if (!standard) return AtomToString(canvas->document->context, canvas->fontResourceKey);
  return kStandardFontNames[fontNumber < kStandardFontCount ? fontNumber : kHelvetica];
}

void FieldMakeDA(CosObject* dict, PageCanvas* canvas, FieldFont font) {
  EngineDocument* document = dict->document;
  EngineContext* context = document->context;
  const char* name = FieldFontResourceName(canvas, font.fontNumber, font.standard);
  if (CosGetKind(canvas->formResources) == kCosDict) {
    CosObject* fontObject = FieldFontObject(document, font);
    const Atom key =
        ResourceKeyForFont(canvas->formResources, fontObject, font.standard ? name : nullptr);
    name = AtomToString(context, key);
  }
  EngineBuffer text(context);
  text.Push('/');
  AppendText(text, name);
  text.Push(' ');
  AppendNumber(text, font.size);
  AppendText(text, " Tf ");
  const DeviceColor& color = font.color;
  if (color.components == 1 || color.components == 3 || color.components == 4) {
    for (uint32_t i = 0; i < color.components; ++i) {
      AppendNumber(text, color.values[i]);
      text.Push(' ');
    }
    AppendText(text, color.components == 1 ? "g" : color.components == 3 ? "rg" : "k");
  } else {
    AppendText(text, "0 g");
  }
  CosDictPutOrFree(dict, kNameDA,
                   CosNewString(document, 0, text.data(), static_cast<uint32_t>(text.size())));
}

}  // namespace tavex
