// Metafile playing: 100,000 records (goal under 0.5 s) of lines, shapes,
// object selections and clips onto one page canvas.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/content/canvas/page_canvas.h"
#include "engine/content/emf/emf.h"
#include "engine/core/document/page_list.h"
#include "tests/content/emf/emf_builder.h"

namespace {

using namespace tavex;

constexpr int kRounds = 10000;  // ten records each

std::vector<uint8_t> HundredThousandRecords() {
  test::EmfBuilder builder(2);
  builder.Record(38, {0, 0, 2, 0, 0x00336699}).Record(39, {1, 0, 0x00CC8844, 0});
  for (int i = 0; i < kRounds; ++i) {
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

void PlayRecords(benchmark::State& state) {
  const std::vector<uint8_t> bytes = HundredThousandRecords();
  EngineContext* context = CreateEngineContext();
  EngineDocument* document = DocNew(context);
  EmfMetafile* metafile = EmfOpenBytes(context, bytes.data(), bytes.size());
  for (auto _ : state) {
    PageCanvas* canvas = PageOpenCanvas(document, DocAppendPage(document, 612, 792), 72);
    EmfPlay(canvas, metafile);
    CanvasClose(canvas, 0);
  }
  EmfFree(context, metafile);
  DocFree(document);
  DestroyEngineContext(context);
}
BENCHMARK(PlayRecords)->Unit(benchmark::kMillisecond);

}  // namespace
