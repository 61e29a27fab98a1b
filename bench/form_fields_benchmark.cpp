// Saving a new document with 1,000 created fields on ten pages: text
// fields, check boxes and list boxes, written with their appearances.
// Goal: under 0.5 s per save.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/content/canvas/canvas.h"
#include "engine/core/base/context.h"
#include "engine/core/document/document.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "engine/forms/fields/fields.h"

namespace {

using namespace tavex;

// Appends ten pages, then spreads the fields over them in turn: i % 10 picks the page and i / 10 %
// 50 picks the row, 15 points apart. With 1000 fields, i / 10 runs 0 to 99, so fields 500 apart
// land on the same page and row; for example i = 3 and i = 503 both go to page 3 at y = 20.
void AddFields(EngineDocument* document, int count) {
  for (int page = 0; page < 10; ++page) DocAppendPage(document, 612, 792);
  for (int i = 0; i < count; ++i) {
    const uint32_t page = static_cast<uint32_t>(i % 10);
    const double y = 20 + (i / 10 % 50) * 15;
    const std::string name = "field" + std::to_string(i);
    const Rect box{20, y, 200, y + 12};
    // i % 3 cycles the kinds: text field, check box, list box.
    switch (i % 3) {
      case 0: {
        const uint32_t edit = FieldNewEditBox(document, page, name.c_str(), box);
        FieldSetText(document, edit, name.c_str());
        FieldSetFont(document, edit, 0, 9, ColorFromRgb(0, 0, 0.5));
        break;
      }
      case 1:
        // Check boxes have i of 1, 4, 7, 10 and so on, so the last argument alternates 1, 0, 1, 0.
        FieldNewCheckBox(document, page, name.c_str(), Rect{220, y, 232, y + 12}, i % 2);
        break;
      default: {
        const uint32_t list = FieldNewListBox(document, page, name.c_str(), Rect{260, y, 400, y + 12});
        for (const char* item : {"one", "two", "three"}) FieldAddItem(document, list, item);
        FieldSetText(document, list, "two");
        break;
      }
    }
  }
}

// The context lives across all iterations. Each timed iteration builds a fresh document with its
// fields and saves it, so the time covers building as well as saving.
void BM_SaveThousandFields(benchmark::State& state) {
  EngineContext* context = CreateEngineContext();
  for (auto _ : state) {
    EngineDocument* document = DocNew(context);
    AddFields(document, 1000);
    uint32_t size = 0;
    uint8_t* bytes = DocSaveToMemory(document, size);
    benchmark::DoNotOptimize(bytes);
    // The saved bytes are released through the same context before the document is freed.
    EngineFree(context, bytes);
    DocFree(document);
  }
  DestroyEngineContext(context);
}
BENCHMARK(BM_SaveThousandFields)->Unit(benchmark::kMillisecond);

}  // namespace
