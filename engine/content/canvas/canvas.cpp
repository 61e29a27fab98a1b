// Opening and closing a canvas, and its mapping from canvas space to PDF
// user space.
#include "engine/content/canvas/canvas.h"

#include <cstdint>

#include "engine/content/canvas/canvas_detail.h"
#include "engine/core/base/owned.h"
#include "engine/core/document/pages.h"
#include "engine/core/filters/deferred_deflate.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {
namespace {

// The matrix points are mapped through: the point placement while the
// metafile player asks for it under a world transform.
const Matrix& PointMatrix(const PageCanvas* canvas) {
  return canvas->worldActive && canvas->pointsThroughPlacement ? canvas->pointPlacementMatrix
                                                               : canvas->currentMatrix;
}

// Adds PDF and Text to the resources' ProcSet, keeping what it holds.
void AddTextProcSet(PageCanvas* canvas) {
  EngineDocument* document = canvas->document;
  EngineContext* context = document->context;
  const Atom key = WellKnownAtom(context, kNameProcSet);
  CosObject* procSet = CosDictGet(canvas->resources, key);
  if (procSet->kind != kCosArray) {
    CosDictPutOrFree(canvas->resources, key, CosNewArray(document, 0, 3));
    procSet = CosDictGet(canvas->resources, key);
  }
  for (WellKnownName name : {kNamePDF, kNameText}) {
    const Atom atom = WellKnownAtom(context, name);
    bool present = false;
    for (uint32_t i = 0; i < CosArrayCount(procSet) && !present; ++i) {
      CosObject* item = CosArrayGet(procSet, i);
      present = item->kind == kCosName && item->name == atom;
    }
    if (!present) CosArrayAppendOrFree(procSet, CosNewName(document, 0, atom));
  }
}

}  // namespace

DeviceColor ColorFromGray(double gray) { return DeviceColor{1, {gray, 0, 0, 0}}; }

DeviceColor ColorFromRgb(double r, double g, double b) { return DeviceColor{3, {r, g, b, 0}}; }

DeviceColor ColorFromCmyk(double c, double m, double y, double k) {
  return DeviceColor{4, {c, m, y, k}};
}

PageCanvas* CanvasOpen(EngineDocument* document, CosObject* streamObject, CosObject* resources,
                       const Rect& area, uint32_t resolution, uint8_t lineEnd,
                       uint32_t rotation) {
  auto* canvas = static_cast<PageCanvas*>(EngineAlloc(document->context, sizeof(PageCanvas)));
  // Every field starts at zero; only the non-zero defaults are set below.
  *canvas = PageCanvas{};
  const Rect box = RectNormalize(area);
  canvas->document = document;
  canvas->content = CosStreamGetData(streamObject);
  canvas->streamObject = streamObject;
  canvas->resources = resources;
  canvas->formResources = CosGetNull(document);
  canvas->left = box.left;
  canvas->bottom = box.bottom;
  canvas->width = box.right - box.left;
  canvas->height = box.top - box.bottom;
  canvas->resolution = resolution;
  canvas->unitScale = 72.0 / resolution;
  canvas->deviceScale = resolution * (1.0 / 72.0);
  canvas->fontSize = 10;
  canvas->horizontalScaling = 100;
  canvas->fontIndex = -1;
  canvas->fontPending = 1;
  canvas->lineEnd = lineEnd;
  CanvasSetRotation(canvas, rotation);
  return canvas;
}

void CanvasSetRotation(PageCanvas* canvas, uint32_t rotation) {
  const double s = canvas->unitScale;
  const double l = canvas->left;
  const double b = canvas->bottom;
  const double r = canvas->left + canvas->width;
  const double t = canvas->bottom + canvas->height;
  // Canvas (0, 0) lands on the corner shown at the top left: the area's
  // top-left corner unrotated, its bottom-left at 90 degrees clockwise, its
  // bottom-right at 180 and its top-right at 270.
  switch (rotation) {
    case 1:
      canvas->baseMatrix = MatrixSet(0, s, s, 0, l, b);
      break;
    case 2:
      canvas->baseMatrix = MatrixSet(-s, 0, 0, s, r, b);
      break;
    case 3:
      canvas->baseMatrix = MatrixSet(0, -s, -s, 0, r, t);
      break;
    default:
      rotation = 0;
      canvas->baseMatrix = MatrixSet(s, 0, 0, -s, l, t);
      break;
  }
  canvas->rotation = rotation;
  canvas->currentMatrix = canvas->baseMatrix;
  canvas->worldActive = 0;
  canvas->placementActive = 0;
  canvas->xScale = s;
  canvas->yScale = s;
}

void CanvasClose(PageCanvas* canvas, uint8_t compress) {
  EngineDocument* document = canvas->document;
  EngineContext* context = document->context;
  Owned<PageCanvas> record{context, canvas};
  CanvasEndText(canvas);
  if (canvas->textUsed && canvas->resources->kind == kCosDict) AddTextProcSet(canvas);
  CosObject* stream = canvas->streamObject;
  // A compressed stream gets its Length when its data is compressed, which
  // waits for the save (or an earlier reader) so that a save compresses
  // all pages at once.
  if (compress) {
    CosStreamFlateEncodeLater(context, stream);
    return;
  }
  const uint32_t size = StreamGetSize(CosStreamGetData(stream));
  CosDictPutOrFree(stream, kNameLength, CosNewInteger(document, 0, static_cast<int32_t>(size)));
}

EngineStream* CanvasGetStream(PageCanvas* canvas) { return canvas->content; }

double CanvasGetWidth(const PageCanvas* canvas) {
  const bool turned = canvas->rotation == 1 || canvas->rotation == 3;
  return (turned ? canvas->height : canvas->width) * canvas->deviceScale;
}

double CanvasGetHeight(const PageCanvas* canvas) {
  const bool turned = canvas->rotation == 1 || canvas->rotation == 3;
  return (turned ? canvas->width : canvas->height) * canvas->deviceScale;
}

void CanvasTransformPoint(const PageCanvas* canvas, double& x, double& y) {
  const Matrix& m = PointMatrix(canvas);
  const long double px = x;
  const long double py = y;
  x = static_cast<double>(m.a * px + m.c * py + m.e);
  y = static_cast<double>(m.b * px + m.d * py + m.f);
}

void CanvasInverseTransformPoint(const PageCanvas* canvas, double& x, double& y) {
  const Matrix& m = PointMatrix(canvas);
  const long double determinant =
      static_cast<long double>(m.a) * m.d - static_cast<long double>(m.b) * m.c;
  if (determinant == 0) return;
  const long double dx = x - static_cast<long double>(m.e);
  const long double dy = y - static_cast<long double>(m.f);
  x = static_cast<double>((m.d * dx - m.c * dy) / determinant);
  y = static_cast<double>((m.a * dy - m.b * dx) / determinant);
}

}  // namespace tavex
