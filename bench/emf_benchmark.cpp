// Metafile playing: 100,000 records (goal under 0.5 s) of lines, shapes,
// object selections and clips onto one page canvas; and 1,000 pictures with
// 2,000 lines of text, each picture a new image object of the document.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/content/canvas/page_canvas.h"
#include "engine/content/emf/emf.h"
#include "engine/core/document/page_list.h"
#include "tests/content/emf/emf_builder.h"

namespace {

using namespace tavex;

constexpr int kRounds = 10000;  // ten records each

// Builds the metafile once. Two set-up records come first, then kRounds rounds of ten records
// each, so Finish sees 100,002 records.
std::vector<uint8_t> HundredThousandRecords() {
  test::EmfBuilder builder(2);
  builder.Record(38, {0, 0, 2, 0, 0x00336699}).Record(39, {1, 0, 0x00CC8844, 0});
  for (int i = 0; i < kRounds; ++i) {
    // x cycles through 0 to 499 and y rises by 3 every 500 rounds. For example, round 1234 draws
    // at x 234, y 6, and the last round, 9999, at x 499, y 57.
    const int x = i % 500, y = i / 500 * 3;
    builder.Record(37, {0})
        .Record(37, {1})
        .Record(27, {x, y})
        .Record(54, {x + 20, y + 15})
        .Record(43, {x, y, x + 12, y + 9})
        .Record(42, {x, y, x + 10, y + 10})
        .Record(4, {0, 0, 0, 0, 3, x, y, x + 5, y + 8, x + 9, y})
        .Record(30, {0, 0, 600, 800})
        .Record(37, {0x80000000 | 4})
        .Record(37, {0x80000000 | 7});
  }
  return builder.Finish();
}

constexpr int kPictures = 1000;

std::vector<uint8_t> PicturesAndText() {
  // A 16 x 16 picture of three bytes per pixel, filled with i * 7 kept to its low eight bits so
  // that the bytes vary.
  std::vector<uint8_t> rgb(16 * 16 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
  test::EmfBuilder builder(2);
  builder.Font(1, -12, "Liberation Sans").Record(37, {1}).Record(18, {1});
  for (int i = 0; i < kPictures; ++i) {
    // Twenty pictures per row, 30 units apart, with rows 15 units apart. For example, picture 45
    // sits at x 150, y 30 and gets its two text lines at y 42 and y 54.
    const int x = i % 20 * 30, y = i / 20 * 15;
    builder.StretchDiBits(x, y, 24, 12, 16, 16, rgb)
        .TextOut(x, y + 12, "Picture")
        .TextOut(x, y + 24, "spaced", {7, 7, 7, 7, 7, 7});
  }
  return builder.Finish();
}

// The metafile is opened once, outside the timed loop. Each iteration appends a new 612 x 792 page
// and opens a 72 dpi canvas on it, so page creation is timed along with playing, and pages pile up
// in the document for the whole run.
void Play(benchmark::State& state, const std::vector<uint8_t>& bytes) {
  EngineContext* context = CreateEngineContext();
  EngineDocument* document = DocNew(context);
  EmfMetafile* metafile = EmfOpenBytes(context, bytes.data(), bytes.size());
  for (auto _ : state) {
    PageCanvas* canvas = PageOpenCanvas(document, DocAppendPage(document, 612, 792), 72);
    EmfPlay(canvas, metafile);
    CanvasClose(canvas, 0);
  }
  // Freed in reverse order of creation: the metafile and the document go before the context they
  // were made with.
  EmfFree(context, metafile);
  DocFree(document);
  DestroyEngineContext(context);
}
// The metafile is built before Play's timed loop starts, so building it is not part of the
// measurement.
void PlayRecords(benchmark::State& state) { Play(state, HundredThousandRecords()); }
BENCHMARK(PlayRecords)->Unit(benchmark::kMillisecond);

void PlayPicturesAndText(benchmark::State& state) { Play(state, PicturesAndText()); }
BENCHMARK(PlayPicturesAndText)->Unit(benchmark::kMillisecond);

}  // namespace
