// Moving old page content into a form XObject drawn in its place.
#include "engine/content/canvas/content_form.h"

#include "engine/content/canvas/canvas_detail.h"
#include "engine/core/document/entry_writers.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/deferred_deflate.h"

namespace tavex {

bool ContentNeedsOwnForm(const ContentBalance& balance) {
  return balance.readerStops || balance.unclosable || balance.readersDiffer ||
         (balance.openInlineImage && balance.missingImageBytes > 0);
}

void CanvasMoveContentToForm(PageCanvas* canvas, uint32_t start, uint32_t end,
                             const ContentBalance& balance, const Rect& bounds) {
  EngineDocument* document = canvas->document;
  EngineStream* content = canvas->content;
  // Whatever followed the content's own bytes would be read as more of the
  // inline image it ends in.
  if (balance.endsInInlineImage && end >= start && end < StreamGetSize(content)) {
    StreamSetSize(content, end);
  }
  CanvasSaveAheadOfContent(canvas, start, balance);
  if (!balance.endsInInlineImage) CanvasCloseAfterContent(canvas, balance);
  const uint32_t formEnd = StreamGetSize(content);
  const Rect box = RectNormalize(bounds);
  CosObject* form = CosNewStream(document, 1, 6);
  PutName(form, kNameType, kNameXObject);
  PutName(form, kNameSubtype, kNameForm);
  CosDictPutOrFree(form, kNameBBox,
                   NewRealArray(document, {box.left, box.bottom, box.right, box.top}));
  // The resources as the old content used them, before the form is named
  // in the page's own.
  if (canvas->resources->kind == kCosDict) {
    CosDictPutOrFree(form, kNameResources, CosCopy(document, canvas->resources));
  }
  if (formEnd > start) {
    StreamWrite(CosStreamGetData(form), StreamGetBuffer(content) + start, formEnd - start);
  }
  CosStreamFlateEncodeLater(document->context, form);
  StreamSetSize(content, start);
  StreamSeek(content, start);
  uint32_t counter = 0;
  CanvasWriteName(canvas, CanvasResourceKey(canvas, kNameXObject, "Fm", counter, form));
  CanvasWriteOperator(canvas, " Do");
}

}  // namespace tavex
