// The playing loop, the dispatcher and the records that change the mirrored
// device-context state: mapping, modes, objects, saved states, clipping.
#include <cstring>

#include "engine/content/canvas/paths.h"
#include "engine/content/emf/emf_detail.h"
#include "engine/core/base/measure_context.h"

namespace tavex {
namespace {

// A selection index with this bit set names a stock object, whose number is the remaining bits;
// without it, the index is a slot in player.handles.
constexpr uint32_t kStockObjectBit = 0x80000000u;
// The reference screen the mapping modes measure against, in pixels; its
// size in millimetres follows from the measuring context's resolution.
constexpr int32_t kScreenWidthPixels = 1920;
constexpr int32_t kScreenHeightPixels = 1080;
constexpr uint32_t kWhite = 0x00FFFFFF;

// Builds the device the mapping modes measure against. It has a fixed pixel size, and its
// millimetre size comes from the measuring context's pixels per inch, or kDefaultPixelsPerInch
// when there is none. At 96 per inch, 1920 * 254 / 960 gives 508 mm wide, and 274320 / 960
// truncates to 285 mm high.
EmfDevice DeviceOf(const PageCanvas* canvas) {
  const MeasureContext* measure = canvas->document->measureDC;
  const int32_t ppiX = measure ? measure->pixelsPerInchX : kDefaultPixelsPerInch;
  const int32_t ppiY = measure ? measure->pixelsPerInchY : kDefaultPixelsPerInch;
  EmfDevice device;
  device.horzRes = kScreenWidthPixels;
  device.vertRes = kScreenHeightPixels;
  device.horzSize = static_cast<int32_t>(int64_t{kScreenWidthPixels} * 254 / (int64_t{ppiX} * 10));
  device.vertSize = static_cast<int32_t>(int64_t{kScreenHeightPixels} * 254 / (int64_t{ppiY} * 10));
  return device;
}

// Zeroes both origins and sets the extents for dc.mapMode. Modes 2 to 6 scale the device's
// millimetres into window units and map them onto its pixels with Y negated. Any other mode sets
// all four extents to 1, which maps logical units straight onto device units. With the 508 by 285
// mm device and mode 3, winExt is 50800 by 28500 against a viewport of 1920 by -1080.
void ResetMapping(EmfPlayer& player) {
  EmfDeviceState& dc = player.dc;
  const EmfDevice& device = player.device;
  dc.winOrgX = dc.winOrgY = dc.vpOrgX = dc.vpOrgY = 0;
  int64_t scale;  // window units per millimetre
  switch (dc.mapMode) {
    case 2: scale = 10; break;
    case 3: scale = 100; break;
    case 4: scale = 1000; break;
    case 5: scale = 10000; break;
    case 6: scale = 14400; break;
    default:
      dc.winExtX = dc.winExtY = dc.vpExtX = dc.vpExtY = 1;
      return;
  }
  // Modes 4 and up divide by 254 after scaling, so mode 4 gives 508 * 1000 / 254 = 2000 units
  // across.
  const int64_t divisor = dc.mapMode >= 4 ? 254 : 1;
  dc.winExtX = static_cast<int32_t>(device.horzSize * scale / divisor);
  dc.winExtY = static_cast<int32_t>(device.vertSize * scale / divisor);
  // A zero window extent would divide by zero in EmfMapX, so it is kept at 1 or more.
  if (dc.winExtX == 0) dc.winExtX = 1;
  if (dc.winExtY == 0) dc.winExtY = 1;
  dc.vpExtX = device.horzRes;
  dc.vpExtY = -device.vertRes;
}

void ApplyWorld(EmfPlayer& player) {
  const float* w = player.dc.world;
  CanvasSetWorldTransform(player.canvas, Matrix{w[0], w[1], w[2], w[3], w[4], w[5]});
}

Matrix ToMatrix(const float* w) { return Matrix{w[0], w[1], w[2], w[3], w[4], w[5]}; }

void StoreWorld(EmfPlayer& player, const Matrix& m) {
  float* w = player.dc.world;
  w[0] = m.a, w[1] = m.b, w[2] = m.c, w[3] = m.d, w[4] = m.e, w[5] = m.f;
  ApplyWorld(player);
}

void ReadTransform(const EmfRecord& record, size_t offset, float* w) {
  for (int i = 0; i < 6; ++i) w[i] = EmfF32(record, offset + 4 * i);
}


// Stock numbers 0 to 4 select solid brushes from kStockBrushes. Number 5 selects the null brush
// and sets hollow. Numbers 6 and 7 select a width-1 white or black pen, 8 the null pen, and 10 to
// 13 reset only the font face to Arial. Any other number changes nothing.
void SelectStockObject(EmfPlayer& player, uint32_t number) {
  static constexpr uint32_t kStockBrushes[5] = {0xFFFFFF, 0xAAAAAA, 0x808080, 0x666666, 0};
  EmfDeviceState& dc = player.dc;
  if (number <= 5) {
    player.hollow = number == 5;
    dc.brush = EmfBrush{number == 5 ? kEmfBrushNull : 0, number == 5 ? kWhite : kStockBrushes[number], 0};
    // In text mode the fill holds the text colour; the brush colour is sent later, when
    // EmfLeaveTextMode runs.
    if (!player.textMode) EmfSendBrushFill(player);
  } else if (number == 6 || number == 7) {
    dc.pen = EmfPen{0, 1, number == 6 ? kWhite : 0};
    // Sent with always set, so colour, dash and width all go out whatever was cached.
    EmfSendPen(player, 1);
  } else if (number == 8) {
    // Nothing is sent: the content keeps the stroke colour and width last
    // sent, and the next pen sends its dash whatever it is.
    dc.pen = EmfPen{kEmfPenNull, 1, 0};
    player.cachedPen.style = kEmfPenNull;
  } else if (number >= 10 && number <= 13) {
    static constexpr char kArial[] = "Arial";
    // The whole face buffer is zeroed first, so the copied name stays terminated and no tail of an
    // older face remains.
    std::memset(dc.font.faceName, 0, sizeof dc.font.faceName);
    for (size_t i = 0; kArial[i] != 0; ++i) dc.font.faceName[i] = static_cast<uint8_t>(kArial[i]);
    player.fontDirty = 1;
  }
}

// Width and escapement are not compared, so fonts that differ only in them count as the same.
bool SameFont(const EmfFont& a, const EmfFont& b) {
  return a.height == b.height && a.weight == b.weight && a.italic == b.italic &&
         a.underline == b.underline && a.strikeOut == b.strikeOut && a.charSet == b.charSet &&
         std::memcmp(a.faceName, b.faceName, sizeof a.faceName) == 0;
}

// Selecting copies the object into dc, so deleting or recreating the slot later leaves the
// selected pen, brush or font as it was. Indexes past the handle table are ignored, as are empty
// or deleted slots (kNone).
void SelectObject(EmfPlayer& player, uint32_t index) {
  if (index & kStockObjectBit) {
    SelectStockObject(player, index & ~kStockObjectBit);
    return;
  }
  if (index >= player.handles.size()) return;
  const EmfObject& object = player.handles[index];
  EmfDeviceState& dc = player.dc;
  switch (object.kind) {
    case EmfObjectKind::kPen:
      dc.pen = object.pen;
      // Only the parts of the pen that differ from cachedPen are sent.
      EmfSendPen(player, 0);
      break;
    case EmfObjectKind::kBrush:
      dc.brush = object.brush;
      // Inside a path the brush fill is not sent here, but hollow still follows the new brush.
      if (!player.inPath) EmfSendBrushFill(player);
      player.hollow = object.brush.style == kEmfBrushNull;
      break;
    case EmfObjectKind::kFont:
      // Compared before the copy, so selecting an identical font does not mark the font to be sent
      // again.
      if (!SameFont(dc.font, object.font)) player.fontDirty = 1;
      dc.font = object.font;
      break;
    case EmfObjectKind::kNone: break;
  }
}

// The object slot a creating or deleting record names, or null when the
// index is beyond the header's handle count.
EmfObject* Slot(EmfPlayer& player, const EmfRecord& record) {
  const uint32_t index = EmfU32(record, 8);
  return index < player.handles.size() ? &player.handles[index] : nullptr;
}

// The caller has checked that the record holds 104 bytes, which covers the 32 UTF-16 units of the
// face ending at offset 104.
void ReadFont(const EmfRecord& record, EmfFont& font) {
  font.height = EmfI32(record, 12);
  font.width = EmfI32(record, 16);
  font.escapement = EmfI32(record, 20);
  font.weight = EmfI32(record, 28);
  font.italic = record.data[32];
  font.underline = record.data[33];
  font.strikeOut = record.data[34];
  font.charSet = record.data[35];
  for (size_t i = 0; i < 32; ++i) font.faceName[i] = EmfU16(record, 40 + 2 * i);
  // The last unit is forced to 0, so a face that fills all 32 units stays terminated.
  font.faceName[31] = 0;
}

// Pushes a clip of the mapped rectangle left, top, right, bottom.
void ClipToRectangle(EmfPlayer& player, const int32_t* rect) {
  // Dropping the previous clip first restores the canvas state saved under it. The new rectangle
  // therefore replaces that clip instead of intersecting it, and clipping holds at most one saved
  // level.
  EmfDropClip(player);
  EmfPushClip(player);
  // Ends any path still open, so the rectangle is the only subpath the clip uses.
  CanvasEndPath(player.canvas);
  CanvasRectangle(player.canvas, EmfMapX(player, rect[0]), EmfMapY(player, rect[1]),
                  EmfMapX(player, rect[2]), EmfMapY(player, rect[3]));
  // The unmapped rectangle is stored with clipIsRect set; a region clip clears that flag.
  std::memcpy(player.clipRect, rect, sizeof player.clipRect);
  player.clipIsRect = 1;
  CanvasClip(player.canvas);
  CanvasEndPath(player.canvas);
}

// Region data starts at offset 16, and its size is at offset 8. It is a 32-byte header with the
// rectangle count at its offset 8, followed by 16 bytes per rectangle. The old clip is dropped
// before validation, so a malformed region leaves no clip at all. Two rectangles need a regionSize
// of at least 32 + 32 = 64 and a record of 16 + 64 = 80 bytes.
void SelectClipRegion(EmfPlayer& player, const EmfRecord& record) {
  EmfDropClip(player);
  const uint32_t regionSize = EmfU32(record, 8);
  constexpr uint32_t kRegionHeader = 32;
  if (regionSize < kRegionHeader || !EmfFits(record, 16, regionSize, 1)) return;
  const uint32_t count = EmfU32(record, 24);
  // Checks both that the rectangles lie inside the record and that they fit within the region size
  // the record declares.
  if (!EmfFits(record, 16 + kRegionHeader, count, 16) ||
      uint64_t{count} * 16 > regionSize - kRegionHeader)
    return;
  EmfPushClip(player);
  player.clipIsRect = 0;
  CanvasEndPath(player.canvas);
  // Region rectangles are in device units: they are not mapped, and their
  // right and bottom edges are exclusive.
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 16 + kRegionHeader + size_t{i} * 16;
    CanvasRectangle(player.canvas, EmfI32(record, at), EmfI32(record, at + 4),
                    static_cast<double>(EmfI32(record, at + 8)) + 1,
                    static_cast<double>(EmfI32(record, at + 12)) + 1);
  }
  CanvasClip(player.canvas);
  CanvasEndPath(player.canvas);
}

void RestoreState(EmfPlayer& player, int32_t which) {
  const int64_t depth = static_cast<int64_t>(player.saved.size());
  // Negative counts back from the newest saved state, positive names one
  // from the oldest (1); anything else is ignored.
  const int64_t index = which < 0 ? depth + which : int64_t{which} - 1;
  // With three saved states, -1 and 3 both give index 2, while -4 gives -1 and 4 gives 3, and both
  // of those are ignored.
  if (which == 0 || index < 0 || index >= depth) return;
  player.dc = player.saved[static_cast<size_t>(index)];
  // The chosen state is popped along with every newer one, so restoring 1 empties the stack.
  player.saved.resize(static_cast<size_t>(index));
  ApplyWorld(player);
  EmfLeaveTextMode(player);
  // The clip is not part of dc, so any clip still active is removed by restoring the canvas state
  // saved under it.
  if (player.clipActive) {
    EmfRestoreCanvasState(player, player.clipTextState);
    player.clipActive = 0;
  }
  // The font is marked, the pen is sent in full and the brush fill is sent unless a path is open,
  // so the canvas matches the restored dc.
  player.fontDirty = 1;
  EmfSendPen(player, 1);
  if (!player.inPath) EmfSendFill(player, player.dc.brush.color);
  player.hollow = player.dc.brush.style == kEmfBrushNull;
}

// With 26, the horizontal bits are 2, giving textHAlign 2, and the vertical bits are 24, giving
// textVAlign 1. Bit 0 is clear, so updateCP is 0. Any other value of each pair gives 0.
void SetTextAlign(EmfPlayer& player, uint32_t align) {
  player.dc.textAlign = align;
  const uint32_t horizontal = align & 6, vertical = align & 24;
  player.textHAlign = horizontal == 6 ? 1 : horizontal == 2 ? 2 : 0;
  player.textVAlign = vertical == 24 ? 1 : vertical == 8 ? 2 : 0;
  player.updateCP = align & 1;
}

// Whether the record leaves the text mode before it is handled.
bool KeepsTextMode(uint32_t type) {
  // For the listed types Dispatch does not call EmfLeaveTextMode, so the text colour stays sent
  // across them; every other non-text type restores the brush fill first.
  switch (type) {
    case 18: case 22: case 24: case 25: case 27: case 33: case 34:
    case 37: case 38: case 39: case 40: case 76: case 82:
      return true;
    default:
      return false;
  }
}

// Each case checks the size its own fields need, and a record too short for them is ignored whole.
void PlayStateRecord(EmfPlayer& player, const EmfRecord& record) {
  EmfDeviceState& dc = player.dc;
  const uint32_t type = record.type;
  // Every state record below reads at least one 32-bit field at offset 8.
  if (type != 33 && type != 59 && type != 60 && type != 68 && record.size < 12) return;
  switch (type) {
    case 9:
    case 11: {
      if (record.size < 16) return;
      const int32_t cx = EmfI32(record, 8), cy = EmfI32(record, 12);
      if (type == 9) {
        // A zero window extent is refused because EmfMapX and EmfScaleX divide by it; viewport
        // extents are taken as given.
        if (cx == 0 || cy == 0) return;
        dc.winExtX = cx, dc.winExtY = cy;
      } else {
        dc.vpExtX = cx, dc.vpExtY = cy;
      }
      break;
    }
    case 10:
    case 12:
      if (record.size < 16) return;
      (type == 10 ? dc.winOrgX : dc.vpOrgX) = EmfI32(record, 8);
      (type == 10 ? dc.winOrgY : dc.vpOrgY) = EmfI32(record, 12);
      break;
    case 17:
      // Changing the mode also resets both origins and all extents through ResetMapping.
      player.fontDirty = 1;
      dc.mapMode = EmfI32(record, 8);
      ResetMapping(player);
      break;
    // Any value but 1 turns the opaque background on.
    case 18: dc.opaqueBk = EmfU32(record, 8) != 1; break;
    // Only 1 sets evenOdd; any other value clears it.
    case 19: dc.evenOdd = EmfU32(record, 8) == 1; break;
    case 21: dc.stretchMode = EmfU32(record, 8); break;
    case 22: SetTextAlign(player, EmfU32(record, 8)); break;
    case 24:
      dc.textColor = EmfU32(record, 8);
      // Outside text mode the colour is only stored; EmfEnterTextMode sends it on entry.
      if (player.textMode) EmfSendFill(player, dc.textColor);
      break;
    case 25: dc.bkColor = EmfU32(record, 8); break;
    case 27:
      if (record.size < 16) return;
      player.curX = EmfI32(record, 8);
      player.curY = EmfI32(record, 12);
      // Inside a path the new position also starts a subpath on the canvas; outside a path it is
      // only stored.
      if (player.inPath) {
        EmfLeaveTextMode(player);
        EmfMoveToCurrent(player);
      }
      break;
    case 30: {
      if (record.size < 24) return;
      const int32_t rect[4] = {EmfI32(record, 8), EmfI32(record, 12), EmfI32(record, 16),
                               EmfI32(record, 20)};
      ClipToRectangle(player, rect);
      break;
    }
    case 33:
      // Saves beyond kEmfMaxSavedStates are dropped without notice, so a later restore counted
      // from the newest lands on an older state.
      if (player.saved.size() < kEmfMaxSavedStates) player.saved.push_back(dc);
      break;
    case 34: RestoreState(player, EmfI32(record, 8)); break;
    case 35:
      if (record.size < 32) return;
      ReadTransform(record, 8, dc.world);
      ApplyWorld(player);
      break;
    case 36: {
      if (record.size < 36) return;
      float given[6];
      ReadTransform(record, 8, given);
      const Matrix record_matrix = ToMatrix(given), world = ToMatrix(dc.world);
      // Mode 1 resets the world transform to identity, 2 and 3 multiply the record's matrix on
      // either side of it, and 4 replaces it. Other modes leave it unchanged. Each result is
      // stored in dc.world and sent to the canvas.
      switch (EmfU32(record, 32)) {
        case 1: StoreWorld(player, Matrix{1, 0, 0, 1, 0, 0}); break;
        case 2: StoreWorld(player, MatrixMultiply(record_matrix, world)); break;
        case 3: StoreWorld(player, MatrixMultiply(world, record_matrix)); break;
        case 4: StoreWorld(player, record_matrix); break;
        default: break;
      }
      break;
    }
    case 37: SelectObject(player, EmfU32(record, 8)); break;
    case 38:
      // A pen reads index, style, width and colour at 8, 12, 16 and 24, so it needs 28 bytes. The
      // slot is reset first, so nothing of an earlier object of another kind survives.
      if (EmfObject* slot = record.size >= 28 ? Slot(player, record) : nullptr) {
        *slot = EmfObject{};
        slot->kind = EmfObjectKind::kPen;
        slot->pen = EmfPen{EmfU32(record, 12), EmfI32(record, 16), EmfU32(record, 24)};
      }
      break;
    case 39:
      if (EmfObject* slot = record.size >= 24 ? Slot(player, record) : nullptr) {
        *slot = EmfObject{};
        slot->kind = EmfObjectKind::kBrush;
        // Style, colour and the value at 20 end at byte 24, the size checked above.
        slot->brush = EmfBrush{EmfU32(record, 12), EmfU32(record, 16), EmfU32(record, 20)};
      }
      break;
    case 40:
      // Deleting leaves the slot kNone, so selecting it afterwards does nothing, while the copy
      // already in dc stays.
      if (EmfObject* slot = Slot(player, record)) *slot = EmfObject{};
      break;
    case 57: dc.arcCCW = EmfU32(record, 8) == 1; break;
    case 59:
      // Pending fill and pen go out before inPath is set, because EmfSendUnsentState sends nothing
      // once a path is open.
      EmfSendUnsentState(player);
      CanvasEndPath(player.canvas);
      player.pathStart = StreamTell(player.canvas->content);
      // Setting inPath also moves to the current position, so the path starts there.
      EmfSetInPath(player, 1);
      break;
    case 68:
      CanvasEndPath(player.canvas);
      player.inPath = 0;
      break;
    case 75:
      if (record.size >= 16) SelectClipRegion(player, record);
      break;
    case 82:
      if (EmfObject* slot = record.size >= 104 ? Slot(player, record) : nullptr) {
        *slot = EmfObject{};
        slot->kind = EmfObjectKind::kFont;
        ReadFont(record, slot->font);
      }
      break;
    case 95:
      if (EmfObject* slot = record.size >= 52 ? Slot(player, record) : nullptr) {
        *slot = EmfObject{};
        slot->kind = EmfObjectKind::kPen;
        // Only the low 4 bits of the extended style are kept, the same bits SendDash reads.
        slot->pen = EmfPen{EmfU32(record, 28) & 0xF, EmfI32(record, 32), EmfU32(record, 40)};
      }
      break;
    default: break;
  }
}

// Counts every record and ignores types above 120. Text types 83, 84 and 108 enter text mode, or
// are dropped whole inside a path; types outside KeepsTextMode leave it. The handlers are then
// tried in order, and the first that returns true ends the record; whatever none claims falls to
// PlayStateRecord.
void Dispatch(EmfPlayer& player, const EmfRecord& record) {
  ++player.recordCount;
  const uint32_t type = record.type;
  if (type > 120) return;
  if (type == 83 || type == 84 || type == 108) {
    if (player.inPath) return;
    EmfEnterTextMode(player);
  } else if (!KeepsTextMode(type)) {
    EmfLeaveTextMode(player);
  }
  if (EmfPlayDrawingRecord(player, record)) return;
  if (EmfPlayPictureRecord(player, record)) return;
  if (EmfPlayTextRecord(player, record)) return;
  PlayStateRecord(player, record);
}

// Resets dc to mode 1, whose extents of 1 map logical units straight to device units. The other
// defaults are an identity world, a black pen, a white brush and a weight-400 Arial font. One
// empty slot is made per handle the header declares, and creating records that name a higher index
// are ignored.
void InitPlayer(EmfPlayer& player, PageCanvas* canvas, const EmfMetafile* metafile) {
  player.canvas = canvas;
  player.device = DeviceOf(canvas);
  EmfDeviceState& dc = player.dc;
  dc = EmfDeviceState{};
  dc.mapMode = 1;
  ResetMapping(player);
  dc.evenOdd = 1;
  dc.opaqueBk = 1;
  dc.arcCCW = 1;
  dc.bkColor = kWhite;
  dc.pen = EmfPen{0, 1, 0};            // the black pen
  dc.brush = EmfBrush{0, kWhite, 0};   // the white brush
  static constexpr char kSystemFace[] = "Arial";
  for (size_t i = 0; kSystemFace[i] != 0; ++i) dc.font.faceName[i] = static_cast<uint8_t>(kSystemFace[i]);
  dc.font.weight = 400;
  dc.world[0] = dc.world[3] = 1;
  // All bits set: the first selection always differs.
  std::memset(&player.cachedPen, 0xFF, sizeof player.cachedPen);
  // -1 marks that no fill has been sent, which EmfSendUnsentState tests.
  player.lastFill = -1;
  player.fontDirty = 1;
  player.handles.resize(metafile->handleCount);
}

// Whatever the metafile left open is closed, so that the content after it
// draws in the state it had before.
void CloseOpenState(EmfPlayer& player) {
  CanvasEndText(player.canvas);
  if (player.inPath) CanvasEndPath(player.canvas);
  if (player.clipActive) EmfRestoreCanvasState(player, player.clipTextState);
  player.inPath = 0;
  player.clipActive = 0;
}

}  // namespace

// When framing fails, the records before the bad one have already drawn; the open state is closed
// first, and only then is the error raised.
void EmfPlay(PageCanvas* canvas, const EmfMetafile* metafile) {
  EmfPlayer player{};
  InitPlayer(player, canvas, metafile);
  const bool framed = EmfForEachRecord(metafile->data, metafile->size,
                                       [&](const EmfRecord& record) { Dispatch(player, record); });
  CloseOpenState(player);
  if (!framed) RaiseError(canvas->document->context, err::kCannotCreateEmfFile);
}

// Places the metafile at x, y, scaled by sx, sy, by putting that matrix ahead of the base matrix
// and clearing the world transform. An identity placement skips the product and leaves
// placementActive clear.
void CanvasPlayMetafile(PageCanvas* canvas, const EmfMetafile* metafile, double x, double y,
                        double sx, double sy) {
  const Matrix placement{static_cast<float>(sx), 0, 0, static_cast<float>(sy),
                         static_cast<float>(x), static_cast<float>(y)};
  canvas->metafilePlacement = placement;
  canvas->directionMatrix = placement;
  canvas->worldActive = 0;
  canvas->pointsThroughPlacement = 0;
  canvas->worldTransform = Matrix{1, 0, 0, 1, 0, 0};
  if (x == 0 && y == 0 && sx == 1 && sy == 1) {
    canvas->placementActive = 0;
    canvas->currentMatrix = canvas->baseMatrix;
  } else {
    canvas->currentMatrix = MatrixMultiply(placement, canvas->baseMatrix);
    canvas->placementActive = 1;
  }
  canvas->xScale = sx * canvas->unitScale;
  canvas->yScale = sy * canvas->unitScale;
  auto reset = [canvas] {
    canvas->pointsThroughPlacement = 0;
    canvas->placementActive = 0;
    canvas->worldActive = 0;
    canvas->xScale = canvas->yScale = canvas->unitScale;
    canvas->currentMatrix = canvas->baseMatrix;
  };
  // reset is handed to EngineTry and also called once it returns, so the matrices and scales are
  // back to the base matrix and unitScale after playing.
  EngineTry(canvas->document->context, [&] { EmfPlay(canvas, metafile); }, reset);
  reset();
}

}  // namespace tavex
