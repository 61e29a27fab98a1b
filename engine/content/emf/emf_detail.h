// The metafile player's state and the operations its record handlers share.
// The player mirrors the device context a Windows playback would keep:
// objects, modes, mapping and a stack of saved states of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/content/canvas/canvas.h"
#include "engine/content/emf/emf.h"
#include "engine/content/emf/emf_records.h"

namespace tavex {

inline constexpr uint32_t kEmfPenNull = 5;
inline constexpr uint32_t kEmfBrushNull = 1;
// SAVEDC beyond this depth is ignored, so a hostile metafile cannot grow
// the stack without end.
inline constexpr size_t kEmfMaxSavedStates = 1024;

struct EmfPen {
  uint32_t style;
  int32_t width;
  uint32_t color;  // COLORREF 0x00BBGGRR
};

struct EmfBrush {
  uint32_t style;
  uint32_t color;
  uint32_t hatch;
};

// The LOGFONT fields the player uses; the face name as UTF-16.
struct EmfFont {
  int32_t height;
  int32_t width;
  int32_t escapement;
  int32_t weight;
  uint8_t italic;
  uint8_t underline;
  uint8_t strikeOut;
  uint8_t charSet;
  uint16_t faceName[32];
};

enum class EmfObjectKind : uint8_t { kNone, kPen, kBrush, kFont };

struct EmfObject {
  EmfObjectKind kind;
  EmfPen pen;
  EmfBrush brush;
  EmfFont font;
};

// What SAVEDC saves and RESTOREDC brings back.
struct EmfDeviceState {
  int32_t mapMode;
  int32_t winOrgX, winOrgY, winExtX, winExtY;
  int32_t vpOrgX, vpOrgY, vpExtX, vpExtY;
  uint8_t evenOdd;
  uint8_t opaqueBk;
  uint8_t arcCCW;
  uint32_t textColor;
  uint32_t bkColor;
  uint32_t textAlign;
  uint32_t stretchMode;
  EmfPen pen;
  EmfBrush brush;
  EmfFont font;
  float world[6];  // a b c d e f
};

// The reference device the mapping modes measure against, from the
// document's measuring context.
struct EmfDevice {
  int32_t horzSize, vertSize;  // millimetres
  int32_t horzRes, vertRes;    // pixels
};

// The text state the canvas records (scaling, spacings, rendering mode).
// The content's "Q" brings back the values of its "q", so the record is
// saved with each "q" the player writes and put back with its "Q"; later
// text then writes what the restored state lacks.
struct EmfCanvasTextState {
  double horizontalScaling;
  double characterSpacing;
  double wordSpacing;
  uint32_t renderingMode;
};

// What the text placement needs of an installed face, in font units.
struct EmfFaceMetrics {
  int32_t fontIndex;  // in the document's font list
  double unitsPerEm;
  double winAscent;
  double winDescent;
  double averageWidth;
};

struct EmfPlayer {
  PageCanvas* canvas;
  EmfDevice device;
  EmfDeviceState dc;
  std::vector<EmfDeviceState> saved;
  std::vector<EmfObject> handles;
  int32_t curX, curY;
  uint32_t textVAlign;  // 0 top, 1 baseline, 2 bottom
  uint32_t textHAlign;  // 0 left, 1 centre, 2 right
  uint8_t updateCP;
  uint8_t clipActive;
  uint8_t textMode;
  uint8_t inPath;
  // Where the path of the open bracket begins in the content, past the
  // last "q" or "Q" the player wrote: a path clip moves the text from here
  // behind its own "Q" and "q".
  uint32_t pathStart;
  uint8_t hollow;
  uint8_t fontDirty;
  EmfPen cachedPen;
  int64_t lastFill;  // the COLORREF last sent as fill colour, -1 for none
  int32_t clipRect[4];
  uint8_t clipIsRect;
  EmfCanvasTextState clipTextState;  // saved with the clip's "q"
  uint32_t recordCount;
  // The text font selected from the cached LOGFONT: its index in the
  // document's font list and its extents above and below the baseline in
  // canvas units.
  int32_t textFontIndex;
  double textAscent;
  double textDescent;
  std::vector<EmfFaceMetrics> faceMetrics;  // measured faces, by font index
};

// A current position computed in floating point, in logical units. A
// hostile size can put it outside 32 bits: it is held at the nearest edge
// (NaN at the lower).
inline int32_t EmfClampToLogical(double value) {
  if (!(value > INT32_MIN)) return INT32_MIN;
  if (value >= INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(value);
}

// Logical coordinates to canvas units through window and viewport, in
// 64-bit integers truncating toward zero.
double EmfMapX(const EmfPlayer& player, int64_t x);
double EmfMapY(const EmfPlayer& player, int64_t y);
// A length along x or y: the extent ratio only.
double EmfScaleX(const EmfPlayer& player, double length);
double EmfScaleY(const EmfPlayer& player, double length);

// A COLORREF with a default-palette index (top byte 1) replaced by that
// entry's 0x00BBGGRR.
uint32_t EmfResolveColor(uint32_t colorRef);
DeviceColor EmfColor(uint32_t colorRef);
void EmfSendFill(EmfPlayer& player, uint32_t colorRef);
// The brush colour as fill colour when it differs from the last one sent.
void EmfSendBrushFill(EmfPlayer& player);
void EmfSendPen(EmfPlayer& player, uint8_t always);
// Before a path is begun: the brush colour as fill colour when no fill
// colour was sent yet, and whatever of the pen was never sent. A fresh
// device context draws with the white brush and the black pen one unit
// wide, which are not the content's defaults (black fill, 1-point lines).
void EmfSendUnsentState(EmfPlayer& player);
void EmfSetInPath(EmfPlayer& player, uint8_t inPath);
void EmfEnterTextMode(EmfPlayer& player);
void EmfLeaveTextMode(EmfPlayer& player);
void EmfMoveToCurrent(EmfPlayer& player);
// "q" and "Q" on the canvas with its record of the text state.
EmfCanvasTextState EmfSaveCanvasState(EmfPlayer& player);
void EmfRestoreCanvasState(EmfPlayer& player, const EmfCanvasTextState& state);
// Pushes the clip of a clip record: "q", remembered in clipTextState.
void EmfPushClip(EmfPlayer& player);
// The clip pushed by an earlier clip record is popped and the state the
// pop lost is sent again.
void EmfDropClip(EmfPlayer& player);

// The handlers of drawing records; false when the type is not one of them.
bool EmfPlayDrawingRecord(EmfPlayer& player, const EmfRecord& record);
// The handlers of picture records and of text records; false when the type
// is not one of theirs.
bool EmfPlayPictureRecord(EmfPlayer& player, const EmfRecord& record);
bool EmfPlayTextRecord(EmfPlayer& player, const EmfRecord& record);

// Selects the cached LOGFONT on the canvas when it changed since the last
// text: the installed font of its face, its size, underline, strike-out and
// width; sets textFontIndex, textAscent and textDescent.
void EmfSelectTextFont(EmfPlayer& player);

}  // namespace tavex
