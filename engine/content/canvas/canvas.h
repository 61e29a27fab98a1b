// The page canvas: the engine's writer of PDF content streams. Callers draw
// in canvas space: units of 1/resolution inch, the origin at the top-left
// corner of the area as displayed (a page's rotation included), x growing
// right and y growing down. Every drawing operation appends one operator
// line; closing the canvas finishes the stream object.
#pragma once

#include <cstdint>

#include "engine/core/base/atoms.h"
#include "engine/core/base/device_color.h"
#include "engine/core/base/stream.h"
#include "engine/core/base/writers.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos.h"

namespace tavex {

struct PageCanvas {
  EngineDocument* document;
  EngineStream* content;    // the stream object's data; operators are appended
  CosObject* streamObject;  // a page content stream or a Form XObject
  // Receives fonts, images and graphics states; the document's null object
  // for an appearance without Resources, and then nothing is added.
  CosObject* resources;
  // Receives the fonts used while a field appearance is written (the
  // AcroForm's DR); otherwise the document's null object.
  CosObject* formResources;
  // The drawing area in PDF user space, in points: its lower-left corner
  // and its unrotated size.
  double left;
  double bottom;
  double width;
  double height;
  uint32_t resolution;
  double unitScale;    // 72 / resolution: points per canvas unit
  double deviceScale;  // resolution / 72: canvas units per point
  uint32_t rotation;   // clockwise quarter turns 0..3 on display
  // Text state, kept by the text operations.
  uint8_t textUsed;
  double fontSize;
  double horizontalScaling;
  uint32_t renderingMode;
  double characterSpacing;
  double wordSpacing;
  uint8_t inText;
  double textAngle;
  uint32_t saveDepth;
  int32_t fontIndex;
  int32_t fontDepth;
  uint8_t fontPending;
  uint8_t underline;
  uint8_t strikeOut;
  uint8_t baselineMode;
  uint8_t fontUnicodeMode;
  Atom fontResourceKey;
  double textOriginX;
  double textOriginY;
  // Next numbers tried for invented resource names.
  uint32_t fontNameCounter;
  uint32_t imageNameCounter;
  uint32_t graphicsStateNameCounter;
  // Canvas space to PDF user space for the rotation.
  Matrix baseMatrix;
  Matrix metafilePlacement;
  Matrix worldTransform;
  Matrix currentMatrix;          // the matrix points are mapped through
  Matrix directionMatrix;        // orients text and images under a world transform
  Matrix pointPlacementMatrix;   // maps points while pointsThroughPlacement is set
  uint8_t pointsThroughPlacement;
  uint8_t worldActive;
  uint8_t placementActive;
  // Length factors for line widths, in points per canvas unit.
  double xScale;
  double yScale;
  uint8_t lineEnd;  // LF for page contents, a blank for appearance streams
  uint8_t characterSet;
};

inline constexpr uint8_t kLineEndPage = 10;
inline constexpr uint8_t kLineEndAppearance = 32;

// The values are copied unchanged; they are clamped when written, and a
// colour of another component count writes nothing.
DeviceColor ColorFromGray(double gray);
DeviceColor ColorFromRgb(double r, double g, double b);
DeviceColor ColorFromCmyk(double c, double m, double y, double k);

// Opens a canvas over the stream object's data, positioned where it is.
// area is the drawing area in PDF user space (any two opposite corners);
// the canvas's graphics and text state start at their defaults, and the
// rotation (clockwise quarter turns) is applied last. For the openers of
// pages, annotation and field appearances.
PageCanvas* CanvasOpen(EngineDocument* document, CosObject* streamObject, CosObject* resources,
                       const Rect& area, uint32_t resolution, uint8_t lineEnd,
                       uint32_t rotation);
void CanvasSetRotation(PageCanvas* canvas, uint32_t rotation);
// Ends an open text object, adds the text ProcSet when text was shown,
// compresses when asked, sets Length and frees the record, on the error
// path too.
void CanvasClose(PageCanvas* canvas, uint8_t compress);

EngineStream* CanvasGetStream(PageCanvas* canvas);
// The displayed area's size in canvas units.
double CanvasGetWidth(const PageCanvas* canvas);
double CanvasGetHeight(const PageCanvas* canvas);
// Canvas space to PDF user space, in place.
void CanvasTransformPoint(const PageCanvas* canvas, double& x, double& y);
// PDF user space to canvas space, in place: the inverse of
// CanvasTransformPoint. A matrix without an inverse leaves the point as it is.
void CanvasInverseTransformPoint(const PageCanvas* canvas, double& x, double& y);

// The world transform of a metafile being played: points are mapped
// through it before the page's mapping, and line widths scale with it.
void CanvasSetWorldTransform(PageCanvas* canvas, Matrix world);

// Graphics state. Each writes one operator line.
void CanvasEndText(PageCanvas* canvas);
void CanvasSaveState(PageCanvas* canvas);
// At save depth 0 nothing is written.
void CanvasRestoreState(PageCanvas* canvas);
// dash is the array and phase as PDF text, e.g. "[4 1 1 1] 0".
void CanvasSetDash(PageCanvas* canvas, const char* dash);
void CanvasClearDash(PageCanvas* canvas);
// Clamped to 0..100.
void CanvasSetFlatness(PageCanvas* canvas, int32_t flatness);
void CanvasSetFillColor(PageCanvas* canvas, DeviceColor color);
void CanvasSetStrokeColor(PageCanvas* canvas, DeviceColor color);
void CanvasSetColor(PageCanvas* canvas, DeviceColor color);
void CanvasSetFillColorRef(PageCanvas* canvas, const DeviceColor* color);
void CanvasSetStrokeColorRef(PageCanvas* canvas, const DeviceColor* color);
void CanvasSetColorRef(PageCanvas* canvas, const DeviceColor* color);
// Width in canvas units.
void CanvasSetLineWidth(PageCanvas* canvas, double width);
void CanvasSetLineJoin(PageCanvas* canvas, int32_t join);
void CanvasSetLineCap(PageCanvas* canvas, int32_t cap);
void CanvasSetMiterLimit(PageCanvas* canvas, double limit);
// index into the document's graphics-state list (7 when not below its
// count); the entry's ExtGState dictionary is named in the resources.
void CanvasSetExtGState(PageCanvas* canvas, uint32_t index);
// The caller's text with, and without, a line end.
void CanvasAppendLine(PageCanvas* canvas, const char* text);
void CanvasAppendText(PageCanvas* canvas, const char* text);

// Draws the image of the document's image list at index (7 when not below
// its count) so that it fills the canvas rectangle x, y, width, height
// (canvas units, y down) upright on the page as displayed, turned
// counter-clockwise by angle degrees about its lower-left corner.
void CanvasShowImage(PageCanvas* canvas, uint32_t index, double x, double y, double width,
                     double height, double angle);

}  // namespace tavex
