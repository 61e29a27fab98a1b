// Mapping, colours and the pen and brush state the record handlers share.
#include <algorithm>

#include "engine/content/canvas/paths.h"
#include "engine/content/emf/emf_detail.h"

namespace tavex {
namespace {

// The 20 reserved entries of the Windows default palette, red green blue.
constexpr uint8_t kDefaultPalette[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

// Sends the dash for the low 4 bits of a pen style: 0 and 6 clear it, 1 to 4 send fixed patterns,
// and any other value, 5 among them, leaves the dash last sent.
void SendDash(EmfPlayer& player, uint32_t style) {
  switch (style & 0xF) {
    case 0:
    case 6: CanvasClearDash(player.canvas); break;
    case 1: CanvasSetDash(player.canvas, "[4 4] 0"); break;
    case 2: CanvasSetDash(player.canvas, "[1 1] 0"); break;
    case 3: CanvasSetDash(player.canvas, "[4 1 1 1] 0"); break;
    case 4: CanvasSetDash(player.canvas, "[4 1 1 1 1 1] 0"); break;
    default: break;
  }
}

}  // namespace

// Uses 64-bit integer arithmetic, so the quotient truncates toward zero before it becomes a
// double. With winExtX 50800 and vpExtX 1920, x = 2540 gives 2540 * 1920 / 50800 = 96. winExtX is
// never zero, because ResetMapping keeps it at 1 or more and the extent record refuses 0.
double EmfMapX(const EmfPlayer& player, int64_t x) {
  const EmfDeviceState& dc = player.dc;
  return static_cast<double>((x - dc.winOrgX) * dc.vpExtX / dc.winExtX + dc.vpOrgX);
}

// With winExtY 28500 and vpExtY -1080, y = 2850 gives -108, so a larger logical Y gives a more
// negative device Y.
double EmfMapY(const EmfPlayer& player, int64_t y) {
  const EmfDeviceState& dc = player.dc;
  return static_cast<double>((y - dc.winOrgY) * dc.vpExtY / dc.winExtY + dc.vpOrgY);
}

// Scales a length without origins and in floating point, so fractions are kept; a pen width of 50
// at 1920 / 50800 gives about 1.89.
double EmfScaleX(const EmfPlayer& player, double length) {
  return length * player.dc.vpExtX / player.dc.winExtX;
}

double EmfScaleY(const EmfPlayer& player, double length) {
  return length * player.dc.vpExtY / player.dc.winExtY;
}

// A reference whose top byte is 1 and whose low 16 bits are below 20 takes that entry of
// kDefaultPalette, with its first component packed lowest. Every other reference keeps only its
// low 24 bits.
uint32_t EmfResolveColor(uint32_t colorRef) {
  if ((colorRef >> 24) == 1 && (colorRef & 0xFFFF) < 20) {
    const uint8_t* entry = kDefaultPalette[colorRef & 0xFFFF];
    return entry[0] | (entry[1] << 8) | (uint32_t{entry[2]} << 16);
  }
  return colorRef & 0x00FFFFFF;
}

// The low byte goes to ColorFromRgb first, then the next two bytes, each divided by 255.
DeviceColor EmfColor(uint32_t colorRef) {
  const uint32_t rgb = EmfResolveColor(colorRef);
  return ColorFromRgb((rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, ((rgb >> 16) & 0xFF) / 255.0);
}

void EmfSendFill(EmfPlayer& player, uint32_t colorRef) {
  CanvasSetFillColor(player.canvas, EmfColor(colorRef));
  player.lastFill = colorRef;
}

void EmfSendBrushFill(EmfPlayer& player) {
  // Skips the send when lastFill already holds the brush colour.
  if (player.lastFill != player.dc.brush.color) EmfSendFill(player, player.dc.brush.color);
}

// With always set, colour, dash and width are sent whatever the cache holds; otherwise only the
// fields that differ from cachedPen are sent. A width of 0 becomes 1.0, unscaled. The cache is
// updated even when the dash was held back inside a path.
void EmfSendPen(EmfPlayer& player, uint8_t always) {
  const EmfPen& pen = player.dc.pen;
  EmfPen& cached = player.cachedPen;
  if (always || pen.color != cached.color)
    CanvasSetStrokeColor(player.canvas, EmfColor(pen.color));
  if ((always || pen.style != cached.style) && !player.inPath) SendDash(player, pen.style);
  if (always || pen.width != cached.width)
    CanvasSetLineWidth(player.canvas, pen.width == 0 ? 1.0 : EmfScaleX(player, pen.width));
  cached = pen;
}

void EmfSendUnsentState(EmfPlayer& player) {
  if (player.inPath) return;
  // The fill goes out only if none has been sent since InitPlayer and text mode is off; the pen is
  // skipped while it is null.
  if (player.lastFill < 0 && !player.textMode) EmfSendFill(player, player.dc.brush.color);
  if ((player.dc.pen.style & 0xF) != kEmfPenNull) EmfSendPen(player, 0);
}

void EmfSetInPath(EmfPlayer& player, uint8_t inPath) {
  player.inPath = inPath;
  if (inPath) EmfMoveToCurrent(player);
}

void EmfEnterTextMode(EmfPlayer& player) {
  if (player.textMode) return;
  player.textMode = 1;
  EmfSendFill(player, player.dc.textColor);
}

void EmfLeaveTextMode(EmfPlayer& player) {
  if (!player.textMode) return;
  player.textMode = 0;
  EmfSendBrushFill(player);
}

void EmfMoveToCurrent(EmfPlayer& player) {
  CanvasMoveTo(player.canvas, EmfMapX(player, player.curX), EmfMapY(player, player.curY));
}

// The four text fields are copied before the save and written back by EmfRestoreCanvasState after
// the restore, so they come out as they were at the save.
EmfCanvasTextState EmfSaveCanvasState(EmfPlayer& player) {
  const PageCanvas* canvas = player.canvas;
  const EmfCanvasTextState state{canvas->horizontalScaling, canvas->characterSpacing,
                                 canvas->wordSpacing, canvas->renderingMode};
  CanvasSaveState(player.canvas);
  player.pathStart = StreamTell(player.canvas->content);
  return state;
}

void EmfRestoreCanvasState(EmfPlayer& player, const EmfCanvasTextState& state) {
  PageCanvas* canvas = player.canvas;
  CanvasRestoreState(canvas);
  player.pathStart = StreamTell(canvas->content);
  canvas->horizontalScaling = state.horizontalScaling;
  canvas->characterSpacing = state.characterSpacing;
  canvas->wordSpacing = state.wordSpacing;
  canvas->renderingMode = state.renderingMode;
}

void EmfPushClip(EmfPlayer& player) {
  player.clipTextState = EmfSaveCanvasState(player);
  player.clipActive = 1;
}

// After the restore, the fill (text colour in text mode, the brush otherwise), the full pen and
// the font are sent again, so later drawing uses the player's current state.
void EmfDropClip(EmfPlayer& player) {
  if (!player.clipActive) return;
  EmfRestoreCanvasState(player, player.clipTextState);
  player.clipActive = 0;
  EmfSendFill(player, player.textMode ? player.dc.textColor : player.dc.brush.color);
  EmfSendPen(player, 1);
  player.fontDirty = 1;
}

}  // namespace tavex
