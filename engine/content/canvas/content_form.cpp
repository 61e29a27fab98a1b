// Moving old page content into a form XObject drawn in its place.
#include "engine/content/canvas/content_form.h"

#include "engine/content/canvas/canvas_detail.h"
#include "engine/core/document/entry_writers.h"
#include "engine/core/filters/deferred_deflate.h"

namespace tavex {

void CanvasMoveContentToForm(PageCanvas* canvas, uint32_t start) {
  EngineDocument* document = canvas->document;
  EngineStream* content = canvas->content;
  const uint32_t end = StreamGetSize(content);
  CosObject* form = CosNewStream(document, 1, 6);
  PutName(form, kNameType, kNameXObject);
  PutName(form, kNameSubtype, kNameForm);
  CosDictPutOrFree(form, kNameBBox,
                   NewRealArray(document, {canvas->left, canvas->bottom,
                                           canvas->left + canvas->width,
                                           canvas->bottom + canvas->height}));
  // The resources as the old content used them, before the form is named
  // in the page's own.
  if (canvas->resources->kind == kCosDict) {
    CosDictPutOrFree(form, kNameResources, CosCopy(document, canvas->resources));
  }
  if (end > start) {
    StreamWrite(CosStreamGetData(form), StreamGetBuffer(content) + start, end - start);
  }
  CosStreamFlateEncodeLater(document->context, form);
  StreamSetSize(content, start);
  StreamSeek(content, start);
  uint32_t counter = 0;
  CanvasWriteName(canvas, CanvasResourceKey(canvas, kNameXObject, "Fm", counter, form));
  CanvasWriteOperator(canvas, " Do");
}

}  // namespace tavex
