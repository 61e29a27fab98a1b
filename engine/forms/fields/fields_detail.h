// Helpers shared by the field creation, setter and writer files.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"
#include "engine/core/base/context.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/objects/cos.h"
#include "engine/forms/fields/field_record.h"
#include "engine/forms/fields/field_widgets.h"

namespace tavex::fields {

// An owned NUL-terminated copy from the context's allocator.
char* CopyText(EngineContext* context, const char* text);

// Every kind but the signature field has a font and a box.
inline bool HasFontAndBox(uint32_t kind) { return kind <= kFieldKindComboBox; }

// The catalog's AcroForm with its DR and Fields, each made (direct) when
// missing or of another kind.
struct AcroFormParts {
  CosObject* acroForm;
  CosObject* resources;  // DR
  CosObject* fields;
};
AcroFormParts GetAcroForm(EngineDocument* document);

// The widget is appended as a reference to the page's own Annots array
// (see PageAnnotsToAppendTo).
void AppendToPageAnnots(CosObject* page, CosObject* widget);

// A direct array of the colour's components: four for CMYK, three for RGB,
// else the first only.
CosObject* NewColorArray(EngineDocument* document, const DeviceColor& color);

// What the writers of every kind but the push button find first: the
// widget's page and the AcroForm.
struct WriterStart {
  CosObject* page;
  AcroFormParts form;
};
WriterStart BeginWriter(EngineDocument* document, const FieldRecord* field);

// A new indirect widget dictionary with Type /Annot, Subtype /Widget and
// FT fieldType.
CosObject* NewWidget(EngineDocument* document, WellKnownName fieldType);
// The annotation flag Print, on every widget.
inline constexpr int32_t kWidgetPrintFlag = 4;

// Marks the record written with the widget as its field object.
inline void FinishWriter(FieldRecord* field, CosObject* widget) {
  field->fieldObject = widget;
  field->written = 1;
}

// A direct text string of the NUL-terminated WinAnsi text.
CosObject* NewTextString(EngineDocument* document, const char* text);
void PutText(CosObject* dict, WellKnownName key, const char* text);
void PutRect(CosObject* dict, const Rect& rect);
// V (text) and DV (text) when the field has a text; otherwise V () when
// emptyValue is set.
void PutTextValue(CosObject* widget, const char* text, bool emptyValue);

// T (the field's name), P (the page) and Rect, in that order.
void PutNamePageAndRect(CosObject* widget, const FieldRecord* field, CosObject* page);
// A widget appended to Fields at once, with Ff 0, T, P, Rect and F 4, then
// put into its page's Annots: the start of check boxes and signature
// fields.
CosObject* NewListedWidget(EngineDocument* document, const FieldRecord* field,
                           const WriterStart& start, WellKnownName fieldType);

// Opens a canvas on the appearance, lets draw fill it and closes it
// uncompressed. formResources (the AcroForm's DR, or null for none)
// receives the fonts used.
template <class Draw>
void DrawAppearance(CosObject* form, CosObject* formResources, Draw&& draw) {
  EngineContext* context = CosContext(form);
  PageCanvas* canvas = FieldOpenAppearanceCanvas(form);
  canvas->lineEnd = kLineEndAppearance;
  if (formResources) canvas->formResources = formResources;
  EngineTry(context, [&] { draw(canvas); }, [&] { EngineFree(context, canvas); });
  CanvasClose(canvas, 0);
}

}  // namespace tavex::fields
