// The records that draw lines, curves, shapes and regions, and the path
// records that paint or clip.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/content/canvas/paths.h"
#include "engine/content/emf/emf_detail.h"

namespace tavex {
namespace {

// The points of a record: count points of 32-bit (wide) or 16-bit signed
// coordinates from offset, checked to lie inside the record.
struct PointList {
  // The list points into the record without owning it. It is built only after EmfFits has checked
  // that count points of PointSize(wide) bytes fit from offset, as ReadPoints and PolyPoly do.
  const EmfRecord* record;
  size_t offset;
  uint32_t count;
  bool wide;

  // Point i sits at offset + i*8 in a wide list and offset + i*4 in a narrow one, x before y; e.g.
  // narrow point 3 reads x at offset+12 and y at offset+14. The index is widened to size_t before
  // multiplying.
  int32_t X(uint32_t i) const {
    return wide ? EmfI32(*record, offset + size_t{i} * 8) : EmfI16(*record, offset + size_t{i} * 4);
  }
  int32_t Y(uint32_t i) const {
    return wide ? EmfI32(*record, offset + size_t{i} * 8 + 4)
                : EmfI16(*record, offset + size_t{i} * 4 + 2);
  }
};

// Bytes per point, matching the strides used by X and Y.
size_t PointSize(bool wide) { return wide ? 8 : 4; }

// The single point list of records 2-6 and 85-89: count at 24, points at 28.
bool ReadPoints(const EmfRecord& record, bool wide, PointList& points) {
  // The count at 24 needs 28 bytes. A count larger than the record can hold rejects the whole
  // record rather than drawing part of it.
  if (record.size < 28) return false;
  points = PointList{&record, 28, EmfU32(record, 24), wide};
  return EmfFits(record, 28, points.count, PointSize(wide));
}

// Coordinates are taken as int64_t, so sums such as cx + r in AngleArc are formed before any
// narrowing.
double MapX(const EmfPlayer& player, int64_t x) { return EmfMapX(player, x); }
double MapY(const EmfPlayer& player, int64_t y) { return EmfMapY(player, y); }

void MoveTo(EmfPlayer& player, const PointList& points, uint32_t i) {
  CanvasMoveTo(player.canvas, MapX(player, points.X(i)), MapY(player, points.Y(i)));
}
void LineTo(EmfPlayer& player, const PointList& points, uint32_t i) {
  CanvasLineTo(player.canvas, MapX(player, points.X(i)), MapY(player, points.Y(i)));
}
// Points i, i+1 and i+2 are the two control points and the end point; callers must keep i + 2
// below the count.
void CurveTo(EmfPlayer& player, const PointList& points, uint32_t i) {
  CanvasCurveTo(player.canvas, MapX(player, points.X(i)), MapY(player, points.Y(i)),
                MapX(player, points.X(i + 1)), MapY(player, points.Y(i + 1)),
                MapX(player, points.X(i + 2)), MapY(player, points.Y(i + 2)));
}

// Only the low four bits of the pen style are compared.
bool NullPen(const EmfPlayer& player) { return (player.dc.pen.style & 0xF) == kEmfPenNull; }

// Inside a path bracket nothing is painted: the segments stay in the canvas path for the record
// that ends the bracket. Outside it, a null pen discards the path instead of stroking it.
void StrokeEnding(EmfPlayer& player) {
  if (player.inPath) return;
  if (NullPen(player))
    CanvasEndPath(player.canvas);
  else
    CanvasStroke(player.canvas);
}

// The fill rule is the polygon fill mode's: alternate is even-odd, winding
// non-zero.
void FillEnding(EmfPlayer& player) {
  if (player.dc.evenOdd)
    CanvasEoFill(player.canvas);
  else
    CanvasFill(player.canvas);
}

// Inside a bracket nothing is painted. Otherwise a hollow brush only strokes, a null pen only
// fills, and anything else fills and strokes in one operator with evenOdd's fill rule.
void FillStrokeEnding(EmfPlayer& player) {
  if (player.inPath) return;
  if (player.hollow)
    StrokeEnding(player);
  else if (NullPen(player))
    FillEnding(player);
  else if (player.dc.evenOdd)
    CanvasEoFillStroke(player.canvas);
  else
    CanvasFillStroke(player.canvas);
}

// A brush selected while the path bracket was open could not be sent then,
// since no colour may stand inside a path object: it is sent now and the
// bracket's path moved behind it, so the brush selected last fills.
void SendBracketBrush(EmfPlayer& player) {
  // Nothing is sent outside a bracket, with a hollow brush, or when the last colour sent already
  // equals the brush colour.
  if (!player.inPath || player.hollow || player.lastFill == player.dc.brush.color) return;
  EngineStream* content = player.canvas->content;
  // pathEnd marks where the bracket's path text ends; the brush operators are appended after it.
  const uint32_t pathEnd = StreamTell(content);
  EmfSendBrushFill(player);
  uint8_t* data = StreamGetWritableBuffer(content);
  // The rotation swaps the path text and the brush text just written; e.g. path bytes 100-180 and
  // brush bytes 180-195 become brush 100-115 and path 115-195. player.pathStart is not moved.
  std::rotate(data + player.pathStart, data + pathEnd, data + StreamTell(content));
}

void PolyBezier(EmfPlayer& player, const EmfRecord& record, bool wide) {
  PointList points;
  // A start point and one full curve need 4 points. After point 0 each curve takes three, and one
  // or two points left over are ignored; e.g. 6 points draw one curve from points 1-3 and drop 4
  // and 5.
  if (!ReadPoints(record, wide, points) || points.count < 4) return;
  MoveTo(player, points, 0);
  for (uint32_t i = 1; i + 2 < points.count; i += 3) CurveTo(player, points, i);
  StrokeEnding(player);
}

void PolyLine(EmfPlayer& player, const EmfRecord& record, bool wide, bool closed) {
  PointList points;
  if (!ReadPoints(record, wide, points) || points.count < 1) return;
  // The earlier path is ended so these points begin a fresh figure.
  CanvasEndPath(player.canvas);
  MoveTo(player, points, 0);
  for (uint32_t i = 1; i < points.count; ++i) LineTo(player, points, i);
  if (!closed) {
    StrokeEnding(player);
  } else if (!player.inPath) {
    CanvasClosePath(player.canvas);
    FillStrokeEnding(player);
  }
}

void PolyBezierTo(EmfPlayer& player, const EmfRecord& record, bool wide) {
  PointList points;
  // Fewer than 3 points draw nothing. Outside a bracket the figure starts at the current position.
  if (!ReadPoints(record, wide, points) || points.count < 3) return;
  if (!player.inPath) EmfMoveToCurrent(player);
  uint32_t i = 0;
  for (; i + 2 < points.count; i += 3) CurveTo(player, points, i);
  // After the loop i is the first unused index, so i-1 ends the last full curve; e.g. 7 points
  // draw curves 0-2 and 3-5, i stops at 6 and the current position becomes point 5.
  player.curX = points.X(i - 1);
  player.curY = points.Y(i - 1);
  StrokeEnding(player);
}

void PolyLineTo(EmfPlayer& player, const EmfRecord& record, bool wide) {
  PointList points;
  if (!ReadPoints(record, wide, points) || points.count < 1) return;
  // Outside a bracket the earlier path is dropped and a fresh one starts at the current position;
  // inside, the lines continue the bracket's path.
  if (!player.inPath) {
    CanvasEndPath(player.canvas);
    EmfMoveToCurrent(player);
  }
  for (uint32_t i = 0; i < points.count; ++i) LineTo(player, points, i);
  StrokeEnding(player);
  player.curX = points.X(points.count - 1);
  player.curY = points.Y(points.count - 1);
}

// POLYPOLYLINE and POLYPOLYGON: the figure count at 24, the total point
// count at 28, one count per figure from 32, then the points.
void PolyPoly(EmfPlayer& player, const EmfRecord& record, bool wide, bool closed) {
  if (record.size < 32) return;
  const uint32_t figures = EmfU32(record, 24);
  const uint32_t total = EmfU32(record, 28);
  // The counts are checked before the points, since the points' offset depends on the figure
  // count.
  if (!EmfFits(record, 32, figures, 4)) return;
  const size_t pointsAt = 32 + size_t{figures} * 4;
  if (!EmfFits(record, pointsAt, total, PointSize(wide))) return;
  const PointList points{&record, pointsAt, total, wide};
  // first is 64-bit, and each count is compared with the points left. Counts summing past total
  // stop the loop; e.g. total 5 with counts 3 and 3 draws the first figure and stops at the
  // second.
  uint64_t first = 0;
  for (uint32_t f = 0; f < figures; ++f) {
    const uint32_t count = EmfU32(record, 32 + size_t{f} * 4);
    if (count > total - first) break;
    const auto start = static_cast<uint32_t>(first);
    // A figure with a count of 0 draws nothing but is still added to first.
    if (count > 0) {
      MoveTo(player, points, start);
      for (uint32_t i = 1; i < count; ++i) LineTo(player, points, start + i);
      // A polygon figure is closed with a line back to its first point, not with a close-path.
      if (closed) LineTo(player, points, start);
    }
    first += count;
  }
  // All figures are painted together as one path at the end.
  if (closed)
    FillStrokeEnding(player);
  else
    StrokeEnding(player);
}

// The box of records 42-47 and 55: left, top, right, bottom from 8, mapped.
struct Box {
  double x1, y1, x2, y2;
};

// Reads four 32-bit fields from 8, so the record needs at least 24 bytes. FixedSize asks at least
// that of every type that calls this.
Box MappedBox(const EmfPlayer& player, const EmfRecord& record) {
  return Box{MapX(player, EmfI32(record, 8)), MapY(player, EmfI32(record, 12)),
             MapX(player, EmfI32(record, 16)), MapY(player, EmfI32(record, 20))};
}

void SetPixel(EmfPlayer& player, const EmfRecord& record) {
  PageCanvas* canvas = player.canvas;
  const EmfPen& pen = player.dc.pen;
  const uint32_t color = EmfU32(record, 16);
  CanvasEndPath(canvas);
  // The pen's colour and width are changed only where they differ from the pixel's, and are
  // restored after the dot.
  const bool recolour = color != pen.color, rewidth = pen.width != 1;
  if (recolour) CanvasSetStrokeColor(canvas, EmfColor(color));
  if (rewidth) CanvasSetLineWidth(canvas, EmfScaleX(player, 1));
  const double x = MapX(player, EmfI32(record, 8)), y = MapY(player, EmfI32(record, 12));
  CanvasMoveTo(canvas, x, y);
  CanvasLineTo(canvas, x + 0.01, y + 0.01);
  if (NullPen(player))
    CanvasEndPath(canvas);
  else
    CanvasStroke(canvas);
  // Restoring turns a pen width of 0 into 1.0 without scaling, while other widths are scaled by
  // EmfScaleX.
  if (rewidth) CanvasSetLineWidth(canvas, pen.width == 0 ? 1.0 : EmfScaleX(player, pen.width));
  if (recolour) CanvasSetStrokeColor(canvas, EmfColor(pen.color));
}

// A logical point mapped without integer truncation.
void MapExact(const EmfPlayer& player, double x, double y, double& mx, double& my) {
  const EmfDeviceState& dc = player.dc;
  // Worked case: window origin 0, window extent 100, viewport extent 200 and viewport origin 10
  // map x 2.5 to 2.5*200/100+10 = 15.
  mx = (x - dc.winOrgX) * dc.vpExtX / dc.winExtX + dc.vpOrgX;
  my = (y - dc.winOrgY) * dc.vpExtY / dc.winExtY + dc.vpOrgY;
}

void AngleArc(EmfPlayer& player, const EmfRecord& record) {
  const int64_t cx = EmfI32(record, 8), cy = EmfI32(record, 12), r = EmfU32(record, 16);
  const double start = EmfF32(record, 20), sweep = EmfF32(record, 24);
  // Non-finite angles drop the record before anything is drawn.
  if (!std::isfinite(start) || !std::isfinite(sweep)) return;
  constexpr double kRadians = M_PI / 180;
  EmfMoveToCurrent(player);
  double x, y;
  // Angles are in degrees, and the sine is subtracted from cy, so positive angles turn toward
  // smaller logical y. The line from the current position ends exactly on the circle.
  MapExact(player, cx + r * std::cos(start * kRadians), cy - r * std::sin(start * kRadians), x, y);
  CanvasLineTo(player.canvas, x, y);
  const double x1 = MapX(player, cx - r), y1 = MapY(player, cy - r);
  const double x2 = MapX(player, cx + r), y2 = MapY(player, cy + r);
  // A sweep of a full turn or more becomes a whole ellipse.
  if (std::fabs(sweep) >= 360)
    CanvasEllipse(player.canvas, x1, y1, x2, y2);
  else
    CanvasArcAngles(player.canvas, x1, y1, x2, y2, start, start + sweep);
  // The current position becomes the arc's end, clamped to the logical range; e.g. centre (0,0), r
  // 10, start 0 and sweep 90 end near (0,-10).
  const double end = (start + sweep) * kRadians;
  player.curX = EmfClampToLogical(cx + r * std::cos(end));
  player.curY = EmfClampToLogical(cy - r * std::sin(end));
  StrokeEnding(player);
}

void ArcTo(EmfPlayer& player, const EmfRecord& record) {
  int32_t sx = EmfI32(record, 24), sy = EmfI32(record, 28);
  int32_t ex = EmfI32(record, 32), ey = EmfI32(record, 36);
  // Unless arcCCW is set, the two radials are swapped, so the arc runs from the end radial to the
  // start radial.
  if (!player.dc.arcCCW) {
    std::swap(sx, ex);
    std::swap(sy, ey);
  }
  const double left = EmfI32(record, 8), top = EmfI32(record, 12);
  const double right = EmfI32(record, 16), bottom = EmfI32(record, 20);
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  const double rx = (right - left) / 2, ry = (bottom - top) / 2;
  EmfMoveToCurrent(player);
  // The start point is where the start radial's angle, taken by atan2 from the box centre, meets
  // the ellipse; box 0,0,100,50 and radial (100,25) give angle 0 and the point (100,25).
  const double a1 = std::atan2(sy - cy, sx - cx);
  double x, y;
  MapExact(player, cx + rx * std::cos(a1), cy + ry * std::sin(a1), x, y);
  CanvasLineTo(player.canvas, x, y);
  const Box box = MappedBox(player, record);
  CanvasArc(player.canvas, box.x1, box.y1, box.x2, box.y2, MapX(player, sx), MapY(player, sy),
            MapX(player, ex), MapY(player, ey));
  const double a2 = std::atan2(ey - cy, ex - cx);
  player.curX = EmfClampToLogical(cx + rx * std::cos(a2));
  player.curY = EmfClampToLogical(cy + ry * std::sin(a2));
  // Unlike StrokeEnding, this strokes even with a null pen.
  if (!player.inPath) CanvasStroke(player.canvas);
}

void PolyDraw(EmfPlayer& player, const EmfRecord& record, bool wide) {
  // kMove equals kLine | kBezier, so it is matched by equality before the bits are tested. A byte
  // of 7 is therefore taken as a line with kClose.
  constexpr uint8_t kClose = 1, kLine = 2, kBezier = 4, kMove = 6;
  PointList points;
  if (!ReadPoints(record, wide, points)) return;
  const size_t typesAt = 28 + size_t{points.count} * PointSize(wide);
  // The type bytes follow the points, one per point, and must fit too.
  if (!EmfFits(record, typesAt, points.count, 1)) return;
  const uint8_t* types = record.data + typesAt;
  if (!player.inPath) CanvasEndPath(player.canvas);
  // The figure start begins at the current position, so a close before any move returns there.
  int32_t startX = player.curX, startY = player.curY;
  for (uint32_t i = 0; i < points.count; ++i) {
    uint32_t last;
    if (types[i] == kMove) {
      startX = player.curX = points.X(i);
      startY = player.curY = points.Y(i);
      MoveTo(player, points, i);
      continue;
    } else if (types[i] & kLine) {
      LineTo(player, points, i);
      last = i;
    } else if (types[i] & kBezier) {
      // A curve needs this point and two more.
      if (points.count - i < 3) break;
      CurveTo(player, points, i);
      last = i + 2;
      i += 2;
    } else {
      continue;
    }
    player.curX = points.X(last);
    player.curY = points.Y(last);
    // kClose is read on the last point the segment used, and adds a line back to the figure start.
    if (types[last] & kClose) {
      CanvasLineTo(player.canvas, MapX(player, startX), MapY(player, startY));
      player.curX = startX;
      player.curY = startY;
    }
  }
}

void FillRegion(EmfPlayer& player, const EmfRecord& record) {
  if (record.size < 64) return;
  const uint32_t regionSize = EmfU32(record, 24);
  const uint32_t count = EmfU32(record, 40);
  // The rectangles, 16 bytes each from 64, must fit both the record and the region data past its
  // 32-byte header; e.g. regionSize 64 allows at most 2.
  if (regionSize < 32 || !EmfFits(record, 32, regionSize, 1) || !EmfFits(record, 64, count, 16) ||
      uint64_t{count} * 16 > regionSize - 32)
    return;
  CanvasEndPath(player.canvas);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = 64 + size_t{i} * 16;
    CanvasRectangle(player.canvas, MapX(player, EmfI32(record, at)), MapY(player, EmfI32(record, at + 4)),
                    MapX(player, EmfI32(record, at + 8)), MapY(player, EmfI32(record, at + 12)));
  }
  // Only the brush is used: a hollow brush drops the rectangles, and the fill is always non-zero.
  if (player.hollow)
    CanvasEndPath(player.canvas);
  else
    CanvasFill(player.canvas);
}

// The bracket's path is already written when the clip record comes, and
// neither the old clip's "Q" (with the state sent again) nor the new
// clip's "q" may stand inside a path object: they are written after it,
// then the path's text is moved behind them.
void SelectClipPath(EmfPlayer& player) {
  EngineStream* content = player.canvas->content;
  const uint32_t pathEnd = StreamTell(content);
  // Without an open bracket pathStart equals pathEnd, so the rotation below moves nothing.
  const uint32_t pathStart = player.inPath ? player.pathStart : pathEnd;
  player.inPath = 0;
  EmfDropClip(player);
  EmfPushClip(player);
  uint8_t* data = StreamGetWritableBuffer(content);
  // This puts the clip's state text before the path, so the path directly precedes the clip
  // operator.
  std::rotate(data + pathStart, data + pathEnd, data + StreamTell(content));
  // The moved path becomes the clip and is then ended without painting.
  player.clipIsRect = 0;
  CanvasClip(player.canvas);
  CanvasEndPath(player.canvas);
}

// The smallest size each record type needs for its fixed fields.
uint32_t FixedSize(uint32_t type) {
  // Types not listed need only the 8-byte header; each of them that reads fields checks its own
  // sizes.
  switch (type) {
    case 15: return 20;
    case 41: return 28;
    case 42: case 43: return 24;
    case 44: return 32;
    case 45: case 46: case 47: case 55: return 40;
    case 54: return 16;
    default: return 8;
  }
}

}  // namespace

// Returns false only for types not listed here, so the caller can try others. Every listed type
// returns true, even when the record is too short and draws nothing.
bool EmfPlayDrawingRecord(EmfPlayer& player, const EmfRecord& record) {
  PageCanvas* canvas = player.canvas;
  const uint32_t type = record.type;
  // Types below 85 carry 32-bit points and the others 16-bit points; only the point-list readers
  // use this.
  const bool wide = type < 85;
  switch (type) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 15: case 41: case 42: case 43:
    case 44: case 45: case 46: case 47: case 54: case 55: case 56: case 61: case 62: case 63:
    case 64: case 67: case 71: case 85: case 86: case 87: case 88: case 89: case 90: case 91:
    case 92:
      break;
    default:
      return false;
  }
  if (record.size < FixedSize(type)) return true;
  // Pending state is sent only once the record's fixed fields are known to be present.
  EmfSendUnsentState(player);
  switch (type) {
    case 2: case 85: PolyBezier(player, record, wide); break;
    case 3: case 86: PolyLine(player, record, wide, true); break;
    case 4: case 87: PolyLine(player, record, wide, false); break;
    case 5: case 88: PolyBezierTo(player, record, wide); break;
    case 6: case 89: PolyLineTo(player, record, wide); break;
    case 7: case 90: PolyPoly(player, record, wide, false); break;
    case 8: case 91: PolyPoly(player, record, wide, true); break;
    case 56: case 92: PolyDraw(player, record, wide); break;
    case 15: SetPixel(player, record); break;
    case 41: AngleArc(player, record); break;
    case 42: {
      const Box box = MappedBox(player, record);
      CanvasEllipse(canvas, box.x1, box.y1, box.x2, box.y2);
      FillStrokeEnding(player);
      break;
    }
    case 43: {
      // A rectangle of zero width or height ends the current path and draws nothing.
      if (EmfI32(record, 8) == EmfI32(record, 16) || EmfI32(record, 12) == EmfI32(record, 20)) {
        CanvasEndPath(canvas);
        break;
      }
      const Box box = MappedBox(player, record);
      CanvasRectangle(canvas, box.x1, box.y1, box.x2, box.y2);
      FillStrokeEnding(player);
      break;
    }
    case 44: {
      const Box box = MappedBox(player, record);
      CanvasRoundRect(canvas, box.x1, box.y1, box.x2, box.y2, EmfScaleX(player, EmfI32(record, 24)),
                      EmfScaleY(player, EmfI32(record, 28)));
      FillStrokeEnding(player);
      break;
    }
    case 45:
    case 46:
    case 47: {
      const Box box = MappedBox(player, record);
      const double sx = MapX(player, EmfI32(record, 24)), sy = MapY(player, EmfI32(record, 28));
      const double ex = MapX(player, EmfI32(record, 32)), ey = MapY(player, EmfI32(record, 36));
      if (type == 45) {
        // Type 45 only strokes the arc, even with a null pen.
        CanvasArc(canvas, box.x1, box.y1, box.x2, box.y2, sx, sy, ex, ey);
        if (!player.inPath) CanvasStroke(canvas);
      } else if (type == 46) {
        double start[2];
        // Type 46 closes the chord with a line back to the arc's start, which CanvasArcFromPoints
        // returns in start.
        CanvasArcFromPoints(canvas, start, box.x1, box.y1, box.x2, box.y2, sx, sy, ex, ey);
        CanvasLineTo(canvas, start[0], start[1]);
        FillStrokeEnding(player);
      } else {
        CanvasPie(canvas, box.x1, box.y1, box.x2, box.y2, sx, sy, ex, ey);
        FillStrokeEnding(player);
      }
      break;
    }
    case 54:
      // The line runs from the old current position to the record's point, which becomes the new
      // current position.
      if (!player.inPath) EmfMoveToCurrent(player);
      player.curX = EmfI32(record, 8);
      player.curY = EmfI32(record, 12);
      CanvasLineTo(canvas, MapX(player, player.curX), MapY(player, player.curY));
      if (!player.inPath) CanvasStroke(canvas);
      break;
    case 55: ArcTo(player, record); break;
    case 61: CanvasClosePath(canvas); break;
    case 62:
      SendBracketBrush(player);
      // inPath is cleared before painting so the ending helpers paint instead of deferring; the
      // path is then ended.
      player.inPath = 0;
      if (!player.hollow) FillEnding(player);
      CanvasEndPath(canvas);
      break;
    case 63:
      SendBracketBrush(player);
      player.inPath = 0;
      FillStrokeEnding(player);
      CanvasEndPath(canvas);
      break;
    // A stroke-only bracket sends no pending brush, since nothing is filled.
    case 64:
      player.inPath = 0;
      StrokeEnding(player);
      CanvasEndPath(canvas);
      break;
    case 67: SelectClipPath(player); break;
    case 71: FillRegion(player, record); break;
    default: break;
  }
  return true;
}

}  // namespace tavex
