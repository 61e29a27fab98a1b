// Internals shared by the font list's adders and the embedding at save.
#pragma once

#include "engine/content/fonts/document_fonts.h"
#include "engine/core/objects/cos_put.h"

namespace tavex::fonts {

// A zeroed record of the kind; freed by FreeRecord.
FontRecord* NewRecord(EngineDocument* document, FontKind kind);
// Appends a record, creating the list with capacity when missing; on
// failure the record is freed and the list left as it was.
uint32_t AppendRecord(EngineDocument* document, FontRecord* record, uint32_t capacity);
// The index of a TrueType record of that name, or -1.
int32_t FindTrueTypeRecord(const EngineDocument* document, Atom name);
void FreeRecord(EngineContext* context, FontRecord* record);

inline CosObject* NewName(EngineDocument* document, WellKnownName name) {
  return CosNewName(document, 0, WellKnownAtom(document->context, name));
}
inline CosObject* NewInteger(EngineDocument* document, int32_t value) {
  return CosNewInteger(document, 0, value);
}
// A direct array of four integers: FontBBox.
CosObject* NewFontBox(EngineDocument* document, const FontMetrics& metrics);

// A FontDescriptor (indirect, capacity 11) with the entries in TrueType
// order: Type, FontBBox, FontName, Flags, StemV, CapHeight, Ascent,
// Descent, ItalicAngle, then FontFile2.
CosObject* NewTrueTypeDescriptor(EngineDocument* document, const FontRecord* record,
                                 CosObject* fontFile);

// Replaces a font program stream's data with the bytes of program, Flate-
// encoded; Length1 is the program's size.
void PutFontProgram(CosObject* fontFile, EngineStream* program);

}  // namespace tavex::fonts
