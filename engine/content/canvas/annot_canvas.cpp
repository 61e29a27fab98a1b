// Canvases on annotation appearances.
#include "engine/content/canvas/annot_canvas.h"

#include <cmath>

#include "engine/core/document/annots.h"
#include "engine/core/document/entry_writers.h"

namespace tavex {

// Hands the rectangle by address to the ByRef variant; the local copy lives until that call
// returns.
CosObject* AnnotOpenAppearanceCanvas(EngineDocument* document, uint32_t page, Rect rect,
                                     const void* contents, uint32_t length, uint32_t stamp,
                                     uint32_t resolution, PageCanvas** canvas) {
  return AnnotOpenAppearanceCanvasByRef(document, page, &rect, contents, length, stamp,
                                        resolution, canvas);
}

CosObject* AnnotOpenAppearanceCanvasByRef(EngineDocument* document, uint32_t page,
                                          const Rect* rect, const void* contents, uint32_t length,
                                          uint32_t stamp, uint32_t resolution,
                                          PageCanvas** canvas) {
  // The annotation is created with the caller's rectangle, and the appearance below takes only its
  // size.
  CosObject* annotation = AnnotNewStampByRef(document, page, rect, contents, length, stamp);
  // fabs makes the size independent of corner order: left 100 and right 40 give width 60.
  const double width = std::fabs(rect->right - rect->left);
  const double height = std::fabs(rect->top - rect->bottom);
  // The form's space is the rectangle's, from its lower-left corner, in
  // points.
  CosObject* form = CosNewStream(document, 1, 6);
  PutName(form, kNameType, kNameXObject);
  PutName(form, kNameSubtype, kNameForm);
  CosDictPutOrFree(form, kNameMatrix, NewRealArray(document, {1, 0, 0, 1, 0, 0}));
  CosDictPutOrFree(form, kNameResources, CosNewDict(document, 0, 0));
  CosDictPutOrFree(form, kNameBBox, NewRealArray(document, {0, 0, width, height}));
  // Read back from the form so that the canvas writes into the dictionary the form now holds.
  CosObject* resources = CosDictGet(form, WellKnownAtom(document->context, kNameResources));
  AnnotSetAppearance(annotation, 0, form);
  *canvas = CanvasOpen(document, form, resources, Rect{0, 0, width, height}, resolution,
                       kLineEndAppearance, 0);
  // The canvas is still open here; the form stream gets its Length, or deferred compression, only
  // when the caller runs CanvasClose.
  return annotation;
}

}  // namespace tavex
