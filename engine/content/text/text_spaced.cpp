// Text with explicit advances: elements grouped into runs whose natural
// widths match the advances, each run one string with a character spacing
// that spreads its small difference, the next run placed with Td.
#include <cmath>
#include <cstring>

#include "engine/content/canvas/canvas_detail.h"
#include "engine/content/text/text_detail.h"
#include "engine/core/base/owned.h"
#include "engine/core/base/writers.h"

namespace tavex {
namespace {

using text::TextElement;

// An element whose natural width differs from its advance by more than
// this (text space units) ends its run.
constexpr double kTolerance = 0.1;
// One run's string bytes are buffered here because the run's Tc has to be written before the
// string yet is known only once the run ends.
constexpr uint32_t kScratchCapacity = 4096;

// Natural widths already carry the horizontal scaling, which also scales
// Tc: the spacing is divided by it so the advances come out as asked.
void SetRunSpacing(PageCanvas* canvas, double advanceSum, double widthSum, uint32_t count) {
  // Example: advances summing to 3.0 over 4 elements whose natural widths sum to 2.8 give Tc 0.05
  // at 100% scaling and 0.1 at 50%.
  CanvasSetCharSpacingText(canvas,
                           (advanceSum - widthSum) / count / (canvas->horizontalScaling * 0.01));
}

double Scaled(const PageCanvas* canvas, double width) {
  return canvas->horizontalScaling != 100 ? width * canvas->horizontalScaling * 0.01 : width;
}

// The buffered run is wrapped in the delimiters of its mode and followed by Tj.
void WriteRun(PageCanvas* canvas, EngineStream* scratch, uint8_t unicodeMode) {
  StreamPutc(canvas->content, unicodeMode ? '<' : '(');
  StreamWrite(canvas->content, StreamGetBuffer(scratch), StreamGetSize(scratch));
  text::WriteLine(canvas, unicodeMode ? "> Tj" : ") Tj");
}

// Td moves from the start of the current line, so the run's advance sum places the next run; the
// text matrix carries the size, so text space units fit here.
void WriteMove(PageCanvas* canvas, double advanceSum) {
  CanvasWriteNumbers(canvas, {advanceSum});
  CanvasWriteOperator(canvas, " 0 Td");
}

// The advances are in text space units; multiplying by the font size brings the total back to
// points before the ratio is applied.
void Decorate(PageCanvas* canvas, const double* advances, uint32_t count) {
  if (!canvas->underline && !canvas->strikeOut) return;
  double total = 0;
  for (uint32_t i = 0; i < count; ++i) total += advances[i];
  CanvasDrawTextDecorations(canvas, total * canvas->fontSize * text::DecorationRatio(canvas));
}

void WriteSpacedElements(PageCanvas* canvas, FontRecord* record, const TextElement* elements,
                         uint32_t count, const double* advances) {
  // Word spacing is zeroed so spaces move only by their given advance. Each outer pass builds one
  // run that starts at element i in that element's mode.
  CanvasSetWordSpacing(canvas, 0);
  Owned<EngineStream> scratch{StreamNewMemory(canvas->document->context, kScratchCapacity)};
  uint32_t i = 0;
  while (i < count) {
    const uint8_t mode = elements[i].unicode;
    CanvasEmitFont(canvas, mode);
    MemoryStreamReset(scratch.get(), kScratchCapacity);
    double widthSum = 0;
    double advanceSum = 0;
    uint32_t n = 0;
    uint32_t j = i;
    for (;; ++j) {
      // The run ends at the last element or at a change of mode; j is not advanced, so the next
      // pass starts with the element of the other mode.
      if (j == count || elements[j].unicode != mode) {
        if (n > 0) SetRunSpacing(canvas, advanceSum, widthSum, n);
        break;
      }
      const TextElement& element = elements[j];
      double natural;
      if (mode) {
        natural = element.advance * 0.001;
        StreamWriteHex4(scratch.get(), element.glyph);
        text::UseUnicodeElement(record, element);
      } else {
        uint8_t byte = UnicodeToWinAnsi(element.code);
        natural = record->metrics.widths[byte] * 0.001;
        // A control character is shown as a space, after its width counted.
        if (byte < 32) byte = 32;
        FontMarkUsedCode(record, byte);
        text::WriteEscapedByte(scratch.get(), byte);
      }
      natural = Scaled(canvas, natural);
      // A mismatched element ends its run: the spacing is figured from the elements before it, the
      // element is still written as the run's last, and its advance joins advanceSum so the Td
      // that follows puts the next run where the advances ask.
      if (std::fabs(natural - advances[j]) > kTolerance) {
        if (n > 0) SetRunSpacing(canvas, advanceSum, widthSum, n);
        advanceSum += advances[j];
        ++n;
        ++j;
        break;
      }
      widthSum += natural;
      advanceSum += advances[j];
      ++n;
    }
    if (n > 0) WriteRun(canvas, scratch.get(), mode);
    // The last run needs no Td because nothing follows it.
    if (j < count) WriteMove(canvas, advanceSum);
    i = j;
  }
  Decorate(canvas, advances, count);
}

// Advances in canvas units to text space units: points over the size.
struct TextSpaceAdvances {
  TextSpaceAdvances(PageCanvas* canvas, const double* advances, uint32_t count)
      : buffer(canvas->document->context) {
    for (uint32_t i = 0; i < count; ++i) {
      // Example: an advance of 6 with unitScale 1 at size 12 becomes 0.5 text space units.
      const double value = advances[i] * canvas->unitScale / canvas->fontSize;
      buffer.Append(&value, sizeof value);
    }
  }
  const double* data() const { return reinterpret_cast<const double*>(buffer.data()); }
  EngineBuffer buffer;
};

// Spaced text needs advances and a size to divide them by; without either
// it is plain text.
bool UsesAdvances(const PageCanvas* canvas, const double* advances) {
  return advances && canvas->fontSize != 0;
}

}  // namespace

void CanvasTextOutSpaced(PageCanvas* canvas, const char* text, const double* advances, double x,
                         double y, double angle) {
  if (!text) return;
  if (!UsesAdvances(canvas, advances)) return CanvasTextOut(canvas, text, x, y, angle);
  // One advance per byte of the string is read.
  const TextSpaceAdvances converted(canvas, advances, static_cast<uint32_t>(std::strlen(text)));
  text::PositionText(canvas, x, y, angle);
  CanvasWriteTextSpaced(canvas, text, converted.data());
}

void CanvasTextOutUnicodeSpaced(PageCanvas* canvas, const uint16_t* text, uint32_t count,
                                double x, double y, double angle, const double* advances) {
  // Empty input writes nothing, not even the position.
  if (count == 0) return;
  if (!UsesAdvances(canvas, advances)) return CanvasTextOutUnicode(canvas, text, count, x, y, angle);
  const TextSpaceAdvances converted(canvas, advances, count);
  text::PositionText(canvas, x, y, angle);
  CanvasWriteUnicodeSpaced(canvas, text, count, converted.data());
}

void CanvasTextOutGlyphsSpaced(PageCanvas* canvas, const uint16_t* glyphs, uint32_t count,
                               double x, double y, double angle, const double* advances) {
  if (count == 0) return;
  if (!UsesAdvances(canvas, advances)) return CanvasTextOutGlyphs(canvas, glyphs, count, x, y, angle);
  const TextSpaceAdvances converted(canvas, advances, count);
  text::PositionText(canvas, x, y, angle);
  CanvasWriteGlyphsSpaced(canvas, glyphs, count, converted.data());
}

namespace {

void WriteSpacedItems(PageCanvas* canvas, const uint16_t* items, uint32_t count, bool glyphs,
                      const double* advances) {
  if (count == 0) return;
  FontRecord* record = text::CurrentTrueType(canvas);
  EngineBuffer elements(canvas->document->context);
  text::CollectElements(record->trueType->font, items, count, glyphs, elements);
  WriteSpacedElements(canvas, record, text::Elements(elements), count, advances);
}

}  // namespace

void CanvasWriteUnicodeSpaced(PageCanvas* canvas, const uint16_t* text, uint32_t count,
                              const double* advances) {
  WriteSpacedItems(canvas, text, count, false, advances);
}

void CanvasWriteGlyphsSpaced(PageCanvas* canvas, const uint16_t* glyphs, uint32_t count,
                             const double* advances) {
  WriteSpacedItems(canvas, glyphs, count, true, advances);
}

void CanvasWriteTextSpaced(PageCanvas* canvas, const char* text, const double* advances) {
  // Under a code page the bytes are converted and handed to the Unicode path with the same
  // advances.
  const uint32_t codePage = text::TextCodePage(canvas);
  if (codePage != 0) {
    EngineBuffer units(canvas->document->context);
    if (!text::ConvertCodePage(canvas->document->context, codePage, text, units)) return;
    CanvasWriteUnicodeSpaced(canvas, reinterpret_cast<const uint16_t*>(units.data()),
                             static_cast<uint32_t>(units.size() / 2), advances);
    return;
  }
  if (!text[0]) return;
  FontRecord* record = text::CurrentFont(canvas);
  // The font is emitted once here because every run of this path uses the 8-bit form.
  CanvasEmitFont(canvas, 0);
  CanvasSetWordSpacing(canvas, 0);
  Owned<EngineStream> scratch{StreamNewMemory(canvas->document->context, kScratchCapacity)};
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  uint32_t j = 0;
  while (bytes[j]) {
    MemoryStreamReset(scratch.get(), kScratchCapacity);
    double widthSum = 0;
    double advanceSum = 0;
    uint32_t n = 0;
    while (bytes[j]) {
      const uint8_t byte = bytes[j];
      if (byte < 32) {
        // A control byte is not shown: its advance moves the next run.
        advanceSum += advances[j++];
        break;
      }
      const double natural = Scaled(canvas, record->metrics.widths[byte] * 0.001);
      FontMarkUsedCode(record, byte);
      text::WriteEscapedByte(scratch.get(), byte);
      widthSum += natural;
      advanceSum += advances[j];
      ++n;
      // A mismatched byte ends its run after being written; unlike WriteSpacedElements, its
      // natural width is already in widthSum.
      if (std::fabs(natural - advances[j++]) > kTolerance) break;
    }
    if (n > 0) {
      // A one-byte run keeps the previous Tc. Example: bytes with natural width 0.5 each and
      // advances 0.55 each stay within tolerance, and two of them give Tc (1.1 − 1.0) / 2 = 0.05.
      if (n > 1) SetRunSpacing(canvas, advanceSum, widthSum, n);
      WriteRun(canvas, scratch.get(), 0);
    }
    if (bytes[j]) WriteMove(canvas, advanceSum);
  }
  // The bars span every advance, control bytes included.
  Decorate(canvas, advances, static_cast<uint32_t>(std::strlen(text)));
}

}  // namespace tavex
