// Canvas text and font embedding: 100,000 characters shown (goal under
// 100 ms) and a 2,000-glyph subset embedded at save (goal under 30 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/content/canvas/page_canvas.h"
#include "engine/content/fonts/document_fonts.h"
#include "engine/content/text/canvas_text.h"
#include "engine/core/document/page_list.h"

namespace {

using namespace tavex;

// The DejaVu Sans file is read from this fixed system path.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kLines = 1000;

// One line of 100 characters.
const std::string kLine =
    "The quick brown fox jumps over the lazy dog, then runs back across the field to do it again 0123.";

void ShowCharacters(benchmark::State& state, bool trueType, bool unicode) {
  EngineContext* context = CreateEngineContext();
  EngineDocument* document = DocNew(context);
  const int32_t font = trueType ? static_cast<int32_t>(DocAddTrueTypeFontFile(document, kDejaVuSans))
                                : static_cast<int32_t>(DocAddStandardFont(document, kHelvetica, 1));
  // Each byte of kLine is widened to one UTF-16 unit, which keeps the characters unchanged because
  // the line is plain ASCII.
  const std::u16string wide(kLine.begin(), kLine.end());
  for (auto _ : state) {
    // Each iteration appends a new page to the same document, so the document grows with the
    // iteration count until it is freed after the loop.
    PageCanvas* canvas = PageOpenCanvas(document, DocAppendPage(document, 612, 792), 72);
    CanvasSetFont(canvas, font, 0, 8, 0);
    for (int line = 0; line < kLines; ++line) {
      if (unicode) {
        CanvasTextOutUnicode(canvas, reinterpret_cast<const uint16_t*>(wide.data()),
                             static_cast<uint32_t>(wide.size()), 10, line % 90 * 8, 0);
      } else {
        CanvasTextOut(canvas, kLine.c_str(), 10, line % 90 * 8, 0);
      }
    }
    CanvasClose(canvas, 0);
  }
  DocFree(document);
  DestroyEngineContext(context);
}
BENCHMARK_CAPTURE(ShowCharacters, standard_font, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShowCharacters, truetype_8bit, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ShowCharacters, truetype_unicode, true, true)->Unit(benchmark::kMillisecond);

void EmbedSubset(benchmark::State& state) {
  EngineContext* context = CreateEngineContext();
  EngineDocument* document = DocNew(context);
  FontRecord* record = DocGetFont(document, static_cast<int32_t>(DocAddTrueTypeFontFile(document, kDejaVuSans)));
  FontEnsureUnicodeDicts(document, record);
  TrueTypeFont* font = record->trueType->font;
  // At most the first 2,000 character entries are marked used, and fewer when the font has fewer.
  for (uint32_t i = 0; i < font->charCount && i < 2000; ++i) font->chars[i].used = 1;
  for (auto _ : state) {
    // The flag is set again before each call so that every iteration embeds the Unicode subset
    // anew.
    record->trueType->unicode->pending = 1;
    DocEmbedFonts(document);
  }
  DocFree(document);
  DestroyEngineContext(context);
}
BENCHMARK(EmbedSubset)->Unit(benchmark::kMillisecond);

}  // namespace
