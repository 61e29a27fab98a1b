// The sample document's metafile pages: each enhanced metafile given is
// played into a framed box that it fills keeping its proportions.
//
//   --emf FILE   a Windows enhanced metafile (repeatable)
#include <algorithm>

#include "bench/engine_sample/sample.h"
#include "engine/content/canvas/page_canvas.h"
#include "engine/content/canvas/paths.h"
#include "engine/content/emf/emf.h"
#include "engine/core/document/page_list.h"

namespace sample {
namespace {

using namespace tavex;

constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kMargin = 36;

void PlayFile(EngineDocument* document, const std::string& path) {
  EngineContext* context = document->context;
  EmfMetafile* metafile = EmfOpenFile(context, path.c_str());
  PageCanvas* canvas = nullptr;
  EngineFinally(
      context,
      [&] {
        canvas = PageOpenCanvas(document, DocAppendPage(document, kPageWidth, kPageHeight), 72);
        const double boxWidth = kPageWidth - 2 * kMargin, boxHeight = kPageHeight - 2 * kMargin;
        CanvasSetStrokeColor(canvas, ColorFromGray(0.6));
        CanvasRectangle(canvas, kMargin, kMargin, kMargin + boxWidth, kMargin + boxHeight);
        CanvasStroke(canvas);
        int32_t width, height;
        EmfGetSize(metafile, width, height);
        const double scale = std::min(boxWidth / std::max(width, 1), boxHeight / std::max(height, 1));
        CanvasPlayMetafile(canvas, metafile, kMargin, kMargin, scale, scale);
      },
      [&] {
        if (canvas) CanvasClose(canvas, 1);
        EmfFree(context, metafile);
      });
}

void MakeEmfPages(EngineDocument* document, const SampleOptions& options) {
  const auto files = options.find("emf");
  if (files == options.end()) return;
  for (const std::string& path : files->second) PlayFile(document, path);
}

const SamplePageRegistration kRegistration({60, "metafiles", {"emf"}, {}, &MakeEmfPages});

}  // namespace
}  // namespace sample
