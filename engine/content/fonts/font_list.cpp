// The document's font list: lookup by index, appending records, and freeing
// the list with the document.
#include <cstring>

#include "engine/content/fonts/document_fonts.h"
#include "engine/content/fonts/font_list_detail.h"
#include "engine/content/content_extension.h"

namespace tavex {

uint32_t DocFontCount(const EngineDocument* document) {
  // A document that has never added a font has no list, and it counts as 0 fonts.
  return document->fonts ? document->fonts->count : 0;
}

FontRecord* DocGetFont(EngineDocument* document, int32_t index) {
  // A negative index, or one at or past the count, raises kOutOfBound. With no list the count is
  // 0, so every index raises.
  if (index < 0 || static_cast<uint32_t>(index) >= DocFontCount(document)) {
    RaiseError(document->context, err::kOutOfBound);
  }
  return static_cast<FontRecord*>(document->fonts->items[index]);
}

namespace fonts {

// Zeroed so every pointer field starts null, which lets FreeRecord and FontFreeTrueTypeData free a
// partly built record.
FontRecord* NewRecord(EngineDocument* document, FontKind kind) {
  auto* record = static_cast<FontRecord*>(EngineAlloc(document->context, sizeof(FontRecord)));
  std::memset(record, 0, sizeof(FontRecord));
  record->context = document->context;
  record->kind = kind;
  return record;
}

// capacity matters only when the list is created here, on the document's first font.
uint32_t AppendRecord(EngineDocument* document, FontRecord* record, uint32_t capacity) {
  EngineContext* context = document->context;
  return EngineTry(
      context,
      [&] {
        // Installing the content extension and creating the list both happen inside the try, so a
        // failure in either frees the record too.
        ContentExtensionInstall(document);
        if (!document->fonts) document->fonts = PointerVectorNew(context, capacity);
        return PointerVectorAppend(document->fonts, record);
      },
      [&] { FreeRecord(context, record); });
}

// Returns the first TrueType record whose name atom matches, comparing atoms and not strings.
int32_t FindTrueTypeRecord(const EngineDocument* document, Atom name) {
  for (uint32_t i = 0; i < DocFontCount(document); ++i) {
    const auto* record = static_cast<const FontRecord*>(document->fonts->items[i]);
    if (record->kind == kFontTrueType && record->trueType->name == name) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

void FreeRecord(EngineContext* context, FontRecord* record) {
  if (!record) return;
  // Frees the TrueType parts, font and data for TrueType records; for other kinds that call
  // returns at once.
  FontFreeTrueTypeData(context, record);
  EngineFree(context, record->type1);
  EngineFree(context, record);
}

}  // namespace fonts

void FontFreeTrueTypeData(EngineContext* context, FontRecord* record) {
  if (record->kind != kFontTrueType || !record->trueType) return;
  EngineFree(context, record->trueType->ansi);
  EngineFree(context, record->trueType->unicode);
  TrueTypeFontFree(context, record->trueType->font);
  EngineFree(context, record->trueType);
  // Nulled so a second call on the same record does nothing.
  record->trueType = nullptr;
}

void DocFontsFree(EngineDocument* document) {
  EngineContext* context = document->context;
  if (document->fonts) {
    for (uint32_t i = 0; i < document->fonts->count; ++i) {
      fonts::FreeRecord(context, static_cast<FontRecord*>(document->fonts->items[i]));
    }
    PointerVectorFree(document->fonts);
    // The pointers are reset so that calling this again, or adding fonts afterwards, starts from
    // an empty list.
    document->fonts = nullptr;
  }
  if (document->installedFonts) {
    for (uint32_t i = 0; i < document->installedFonts->count; ++i) {
      // Cache entries are plain allocations; the fonts they point to by index were freed with the
      // list above.
      EngineFree(context, document->installedFonts->items[i]);
    }
    PointerVectorFree(document->installedFonts);
    document->installedFonts = nullptr;
  }
}

}  // namespace tavex
