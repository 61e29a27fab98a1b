// Selecting the metafile's LOGFONT on the canvas: the installed font of its
// face name from the document's font list, its size in points from the
// LOGFONT height, and its horizontal scaling from the LOGFONT width. The
// text metrics a Windows device would report (cell ascent and descent,
// average character width) come from FreeType on the file fontconfig
// matched.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>

#include "engine/content/emf/emf_detail.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/content/fonts/type1/freetype_memory.h"
#include "engine/content/text/canvas_text.h"
#include "engine/core/base/measure_context.h"

namespace tavex {
namespace {

// A LOGFONT height of 0 asks for the device's default size: 12 points.
constexpr double kDefaultPoints = 12;
constexpr int32_t kBoldWeight = 600;

// The face name as UTF-8 (fontconfig's form); units beyond the Basic
// Multilingual Plane's single units become "?", which no family has.
void FaceNameUtf8(const EmfFont& font, char* out, size_t size) {
  size_t at = 0;
  for (size_t i = 0; i < 32 && font.faceName[i] != 0; ++i) {
    const uint16_t unit = font.faceName[i];
    char bytes[3];
    size_t count;
    if (unit < 0x80) {
      bytes[0] = static_cast<char>(unit), count = 1;
    } else if (unit < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (unit >> 6));
      bytes[1] = static_cast<char>(0x80 | (unit & 0x3F)), count = 2;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      bytes[0] = '?', count = 1;
    } else {
      bytes[0] = static_cast<char>(0xE0 | (unit >> 12));
      bytes[1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (unit & 0x3F)), count = 3;
    }
    if (at + count >= size) break;
    for (size_t k = 0; k < count; ++k) out[at++] = bytes[k];
  }
  out[at] = 0;
}

// The OS/2 table's Windows cell and average width, or the horizontal
// header's extents when a face has no OS/2 table. False when FreeType cannot
// read the file.
bool ReadFaceMetrics(EngineContext* context, const char* path, uint32_t faceIndex,
                     EmfFaceMetrics& metrics) {
  FreeTypeLibrary library{};
  if (FreeTypeOpen(context, &library) != 0) return false;
  FT_Face face = nullptr;
  bool read = false;
  if (FT_New_Face(library.library, path, faceIndex, &face) == 0) {
    metrics.unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1000;
    metrics.winAscent = face->ascender;
    metrics.winDescent = -face->descender;
    metrics.averageWidth = metrics.unitsPerEm / 2;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
      metrics.winAscent = os2->usWinAscent;
      metrics.winDescent = os2->usWinDescent;
      if (os2->xAvgCharWidth > 0) metrics.averageWidth = os2->xAvgCharWidth;
    }
    read = metrics.winAscent + metrics.winDescent > 0;
    FT_Done_Face(face);
  }
  FreeTypeClose(&library);
  return read;
}

// The metrics of the font at fontIndex, measured once per play. A face
// FreeType cannot read is measured from the font list's own metrics.
const EmfFaceMetrics& FaceMetrics(EmfPlayer& player, int32_t fontIndex, const char* faceName,
                                  uint8_t bold, uint8_t italic) {
  for (const EmfFaceMetrics& known : player.faceMetrics)
    if (known.fontIndex == fontIndex) return known;
  EngineDocument* document = player.canvas->document;
  EmfFaceMetrics metrics{fontIndex, 0, 0, 0, 0};
  char path[4096];
  uint32_t faceIndex = 0;
  if (!InstalledFontLocate(faceName, bold, italic, path, sizeof path, faceIndex) ||
      !ReadFaceMetrics(document->context, path, faceIndex, metrics)) {
    const FontMetrics& list = DocGetFont(document, fontIndex)->metrics;
    metrics = EmfFaceMetrics{fontIndex, 1000, static_cast<double>(list.ascent),
                             -static_cast<double>(list.descent), 500};
  }
  player.faceMetrics.push_back(metrics);
  return player.faceMetrics.back();
}

int32_t PixelsPerInchY(const EmfPlayer& player) {
  const MeasureContext* measure = player.canvas->document->measureDC;
  return measure ? measure->pixelsPerInchY : kDefaultPixelsPerInch;
}

}  // namespace

void EmfSelectTextFont(EmfPlayer& player) {
  if (!player.fontDirty) return;
  player.fontDirty = 0;
  PageCanvas* canvas = player.canvas;
  const EmfFont& font = player.dc.font;
  char faceName[100];
  FaceNameUtf8(font, faceName, sizeof faceName);
  const uint8_t bold = font.weight >= kBoldWeight;
  const uint8_t italic = font.italic != 0;
  const auto fontIndex =
      static_cast<int32_t>(DocAddInstalledFont(canvas->document, faceName, bold, italic));
  const EmfFaceMetrics& metrics = FaceMetrics(player, fontIndex, faceName, bold, italic);

  // The em height in logical units: a negative LOGFONT height is the em, a
  // positive one the cell (ascent plus descent).
  const double cell = metrics.winAscent + metrics.winDescent;
  double em;
  if (font.height < 0)
    em = -static_cast<double>(font.height);
  else if (font.height > 0)
    em = font.height * metrics.unitsPerEm / cell;
  else
    em = kDefaultPoints * PixelsPerInchY(player) / 72;
  const double emCanvas = std::fabs(EmfScaleY(player, em));
  CanvasSetFontEx(canvas, fontIndex, font.charSet, emCanvas * canvas->unitScale, font.underline,
                  font.strikeOut);
  player.textFontIndex = fontIndex;
  player.textAscent = emCanvas * metrics.winAscent / metrics.unitsPerEm;
  player.textDescent = emCanvas * metrics.winDescent / metrics.unitsPerEm;

  // A LOGFONT width is the average character width the font is stretched to.
  double scaling = 100;
  if (font.width != 0) {
    const double natural = em * metrics.averageWidth / metrics.unitsPerEm;
    if (natural > 0) scaling = std::fabs(static_cast<double>(font.width)) / natural * 100;
  }
  CanvasSetHorizontalScaling(canvas, scaling);
}

}  // namespace tavex
