// Writing operands, operators and resource names into a canvas's stream.
#include <cstdint>
#include <initializer_list>

#include "engine/content/canvas/canvas_detail.h"
#include "engine/core/base/owned.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {

// Operands are separated by single blanks, with none before the first or after the last, so a
// following operator must carry its own leading blank, as " cm" does after the six numbers of an
// image matrix.
void CanvasWriteNumbers(PageCanvas* canvas, std::initializer_list<double> values) {
  bool first = true;
  for (double value : values) {
    if (!first) StreamPutc(canvas->content, ' ');
    StreamWriteReal(canvas->content, value);
    first = false;
  }
}

void CanvasWriteOperator(PageCanvas* canvas, const char* text) {
  StreamWriteString(canvas->content, text);
  StreamPutc(canvas->content, canvas->lineEnd);
}

void CanvasWriteName(PageCanvas* canvas, Atom name) {
  StreamPutc(canvas->content, '/');
  StreamWriteName(canvas->content, name);
}

Atom CanvasResourceKey(PageCanvas* canvas, WellKnownName category, const char* prefix,
                       uint32_t& counter, CosObject* object) {
  EngineDocument* document = canvas->document;
  // The scratch dictionary gives DictAddUniqueKey somewhere to put the entry; Owned frees it when
  // the function returns.
  if (canvas->resources->kind != kCosDict) {
    Owned<CosObject> scratch{CosNewDict(document, 0, 1)};
    return DictAddUniqueKey(document, scratch.get(), prefix, counter, object);
  }
  const Atom key = WellKnownAtom(document->context, category);
  CosObject* names = CosDictGet(canvas->resources, key);
  // The category dictionary is read back after the put rather than taken from the pointer just
  // created.
  if (names->kind != kCosDict) {
    CosDictPutOrFree(canvas->resources, key, CosNewDict(document, 0, 5));
    names = CosDictGet(canvas->resources, key);
  }
  return DictAddUniqueKey(document, names, prefix, counter, object);
}

}  // namespace tavex
