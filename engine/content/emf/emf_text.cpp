// The records that draw text: EXTTEXTOUTA, EXTTEXTOUTW and SMALLTEXTOUT,
// written with the canvas's text operations in the font selected from the
// cached LOGFONT, placed by the text alignment and, where the record gives
// them, by its per-character advances.
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/content/canvas/paths.h"
#include "engine/content/emf/emf_detail.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/content/text/canvas_text.h"
#include "engine/core/base/engine_buffer.h"

namespace tavex {
namespace {

constexpr uint32_t kEtoOpaque = 0x2;
constexpr uint32_t kEtoClipped = 0x4;
constexpr uint32_t kEtoGlyphIndex = 0x10;
constexpr uint32_t kEtoNoRect = 0x100;
constexpr uint32_t kEtoSmallChars = 0x200;
// The advance array holds an x and a y advance for each character.
constexpr uint32_t kEtoPdy = 0x2000;

enum class TextForm { kBytes, kUnits, kGlyphs };

// A text record's fields, checked to lie inside it.
struct TextRecord {
  int32_t x, y;  // the reference point, logical
  uint32_t count;
  uint32_t options;
  TextForm form;
  const uint8_t* chars;  // count bytes or count 16-bit units
  bool hasRect;
  int32_t rect[4];       // left, top, right, bottom, logical
  const uint8_t* dx;     // count advances (pairs with ETO_PDY), or null
};

// EXTTEXTOUTA (83) and EXTTEXTOUTW (84): bounds, graphics mode and scales,
// then the EMRTEXT at 36: reference point, count, string offset, options,
// rectangle, advances offset. Offsets count from the record's start.
bool ReadExtTextOut(const EmfRecord& record, TextRecord& text) {
  if (record.size < 76) return false;
  text.x = EmfI32(record, 36);
  text.y = EmfI32(record, 40);
  text.count = EmfU32(record, 44);
  text.options = EmfU32(record, 52);
  text.form = record.type == 83 ? TextForm::kBytes
              : (text.options & kEtoGlyphIndex) ? TextForm::kGlyphs
                                                : TextForm::kUnits;
  const uint32_t unit = record.type == 83 ? 1 : 2;
  const uint32_t stringOffset = EmfU32(record, 48);
  if (text.count > 0 && !EmfFits(record, stringOffset, text.count, unit)) return false;
  text.chars = record.data + stringOffset;
  text.hasRect = true;
  for (int i = 0; i < 4; ++i) text.rect[i] = EmfI32(record, 56 + 4 * i);
  const uint32_t dxOffset = EmfU32(record, 72);
  text.dx = nullptr;
  if (dxOffset != 0 && text.count > 0) {
    if (!EmfFits(record, dxOffset, text.count, (text.options & kEtoPdy) ? 8 : 4)) return false;
    text.dx = record.data + dxOffset;
  }
  return true;
}

// SMALLTEXTOUT (108) in its published layout: reference point, count,
// options, graphics mode, x and y scale, the clip rectangle unless
// ETO_NO_RECT, then the characters: 8-bit with ETO_SMALL_CHARS, else UTF-16.
bool ReadSmallTextOut(const EmfRecord& record, TextRecord& text) {
  if (record.size < 36) return false;
  text.x = EmfI32(record, 8);
  text.y = EmfI32(record, 12);
  text.count = EmfU32(record, 16);
  text.options = EmfU32(record, 20);
  text.hasRect = !(text.options & kEtoNoRect);
  size_t at = 36;
  if (text.hasRect) {
    if (record.size < 52) return false;
    for (int i = 0; i < 4; ++i) text.rect[i] = EmfI32(record, 36 + 4 * i);
    at = 52;
  }
  const bool bytes = text.options & kEtoSmallChars;
  text.form = bytes ? TextForm::kBytes : TextForm::kUnits;
  if (!EmfFits(record, at, text.count, bytes ? 1 : 2)) return false;
  text.chars = record.data + at;
  text.dx = nullptr;
  return true;
}

bool HasArea(const int32_t* rect) { return rect[2] > rect[0] && rect[3] > rect[1]; }

void AddMappedRectangle(EmfPlayer& player, const int32_t* rect) {
  CanvasRectangle(player.canvas, EmfMapX(player, rect[0]), EmfMapY(player, rect[1]),
                  EmfMapX(player, rect[2]), EmfMapY(player, rect[3]));
}

// A clip of the text's rectangle, inside whatever clip is active: Windows
// clips such text to both.
EmfCanvasTextState PushTextClip(EmfPlayer& player, const int32_t* rect) {
  const EmfCanvasTextState state = EmfSaveCanvasState(player);
  CanvasEndPath(player.canvas);
  AddMappedRectangle(player, rect);
  CanvasClip(player.canvas);
  CanvasEndPath(player.canvas);
  return state;
}

void PopTextClip(EmfPlayer& player, const EmfCanvasTextState& state) {
  EmfRestoreCanvasState(player, state);
  // The fill colour sent inside the clip is gone with it.
  player.lastFill = -1;
  if (player.textMode) EmfSendFill(player, player.dc.textColor);
}

// The text in engine memory: NUL-terminated bytes, or aligned 16-bit units.
struct TextContent {
  explicit TextContent(EngineContext* context) : bytes(context) {}
  EngineBuffer bytes;
  std::vector<uint16_t> units;
};

void CopyText(const TextRecord& text, TextContent& content) {
  if (text.form == TextForm::kBytes) {
    content.bytes.Append(text.chars, text.count);
    content.bytes.Push(0);
    return;
  }
  content.units.resize(text.count);
  std::memcpy(content.units.data(), text.chars, size_t{text.count} * 2);
}

// The text's width in canvas units from the font's own advances.
double NaturalWidth(EmfPlayer& player, const TextContent& content, TextForm form, uint32_t count) {
  PageCanvas* canvas = player.canvas;
  switch (form) {
    case TextForm::kBytes:
      return CanvasGetTextWidth(canvas, reinterpret_cast<const char*>(content.bytes.data()));
    case TextForm::kUnits:
      return CanvasGetUnicodeTextWidth(canvas, content.units.data(), count);
    case TextForm::kGlyphs: {
      FontRecord* record = DocGetFont(canvas->document, player.textFontIndex);
      if (record->kind != kFontTrueType) return 0;
      double sum = 0;
      for (uint16_t glyph : content.units) sum += TrueTypeGlyphWidth(record->trueType->font, glyph);
      return sum * 0.001 * canvas->fontSize * canvas->horizontalScaling * 0.01 * canvas->deviceScale;
    }
  }
  return 0;
}

void WriteText(PageCanvas* canvas, const TextContent& content, TextForm form, uint32_t count,
               double x, double y, double angle, const double* advances) {
  switch (form) {
    case TextForm::kBytes: {
      const char* bytes = reinterpret_cast<const char*>(content.bytes.data());
      if (advances)
        CanvasTextOutSpaced(canvas, bytes, advances, x, y, angle);
      else
        CanvasTextOut(canvas, bytes, x, y, angle);
      return;
    }
    case TextForm::kUnits:
      if (advances)
        CanvasTextOutUnicodeSpaced(canvas, content.units.data(), count, x, y, angle, advances);
      else
        CanvasTextOutUnicode(canvas, content.units.data(), count, x, y, angle);
      return;
    case TextForm::kGlyphs:
      CanvasTextOutGlyphsSpaced(canvas, content.units.data(), count, x, y, angle, advances);
      return;
  }
}

// Writes the characters of a text record: the text colour and font, the
// reference point (or the current position) moved so that the alignment's
// edge lies on it, an opaque background box when asked, the text at its
// baseline, and the current position moved on when the alignment says so.
void ShowText(EmfPlayer& player, const TextRecord& text, bool backgroundBox) {
  PageCanvas* canvas = player.canvas;
  const bool reselected = player.fontDirty;
  EmfSelectTextFont(player);
  if (reselected || player.lastFill != player.dc.textColor) EmfSendFill(player, player.dc.textColor);

  TextContent content(canvas->document->context);
  CopyText(text, content);
  std::vector<double> advances;
  double width;
  if (text.dx) {
    const size_t step = (text.options & kEtoPdy) ? 8 : 4;
    advances.resize(text.count);
    width = 0;
    for (uint32_t i = 0; i < text.count; ++i) {
      int32_t dx;
      std::memcpy(&dx, text.dx + i * step, 4);
      advances[i] = EmfScaleX(player, dx);
      width += advances[i];
    }
  } else {
    width = NaturalWidth(player, content, text.form, text.count);
  }

  // Canvas space runs y down; the escapement turns counter-clockwise.
  const double angle = player.dc.font.escapement * 0.1;
  const double radians = angle * std::numbers::pi / 180;
  const double alongX = std::cos(radians), alongY = -std::sin(radians);
  const double downX = std::sin(radians), downY = std::cos(radians);
  const int64_t refX = player.updateCP ? player.curX : text.x;
  const int64_t refY = player.updateCP ? player.curY : text.y;
  double x = EmfMapX(player, refX), y = EmfMapY(player, refY);
  const double back = player.textHAlign == 1 ? width / 2 : player.textHAlign == 2 ? width : 0;
  const double down = player.textVAlign == 0 ? player.textAscent
                      : player.textVAlign == 2 ? -player.textDescent
                                               : 0;
  x += -back * alongX + down * downX;
  y += -back * alongY + down * downY;

  if (backgroundBox) {
    EmfSendFill(player, player.dc.bkColor);
    CanvasRectangle(canvas, x, y - player.textAscent, x + width, y + player.textDescent);
    CanvasFill(canvas);
    EmfSendFill(player, player.dc.textColor);
  }
  const uint8_t baseline = canvas->baselineMode;
  CanvasSetTextBaseline(canvas, 1);
  WriteText(canvas, content, text.form, text.count, x, y, angle, text.dx ? advances.data() : nullptr);
  CanvasSetTextBaseline(canvas, baseline);

  if (player.updateCP) {
    const EmfDeviceState& dc = player.dc;
    player.curX = EmfClampToLogical(player.curX + width * alongX * dc.winExtX / dc.vpExtX);
    player.curY = EmfClampToLogical(player.curY + width * alongY * dc.winExtY / dc.vpExtY);
  }
}

void PlayExtTextOut(EmfPlayer& player, const EmfRecord& record) {
  TextRecord text;
  if (!ReadExtTextOut(record, text)) return;
  const bool clipped = text.options & kEtoClipped, opaque = text.options & kEtoOpaque;
  const bool upright = player.dc.font.escapement == 0;
  const bool clipText = upright && clipped && text.count > 0 && HasArea(text.rect);
  EmfCanvasTextState state{};
  if (upright && (clipped || opaque) && HasArea(text.rect)) {
    if (clipText) state = PushTextClip(player, text.rect);
    if (opaque) {
      EmfSendFill(player, player.dc.bkColor);
      CanvasEndPath(player.canvas);
      AddMappedRectangle(player, text.rect);
      CanvasFill(player.canvas);
    }
  }
  if (text.count > 0) ShowText(player, text, upright && !clipped && !opaque && player.dc.opaqueBk);
  if (clipText) PopTextClip(player, state);
}

void PlaySmallTextOut(EmfPlayer& player, const EmfRecord& record) {
  TextRecord text;
  if (!ReadSmallTextOut(record, text)) return;
  EmfCanvasTextState state{};
  if (text.hasRect) state = PushTextClip(player, text.rect);
  if (text.count > 0) ShowText(player, text, false);
  if (text.hasRect) PopTextClip(player, state);
}

}  // namespace

bool EmfPlayTextRecord(EmfPlayer& player, const EmfRecord& record) {
  switch (record.type) {
    case 83:
    case 84:
      if (!player.inPath) PlayExtTextOut(player, record);
      return true;
    case 108:
      if (!player.inPath) PlaySmallTextOut(player, record);
      return true;
    default:
      return false;
  }
}

}  // namespace tavex
