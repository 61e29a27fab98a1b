// Canvases on page content streams.
#include "engine/content/canvas/page_canvas.h"

#include <cstdint>

#include "engine/content/canvas/content_balance.h"
#include "engine/core/document/pages.h"

namespace tavex {

PageCanvas* PageOpenContentCanvas(EngineDocument* document, uint32_t page, uint32_t content,
                                  uint32_t resolution) {
  CosObject* stream = PageGetContentStream(document, page, content);
  const Rect area = PageGetVisibleBox(document, page);
  CosObject* resources = PageUseOwnResources(document, page);
  // Old content needs decoding, and so, likely, will the next pages'.
  if (CosStreamIsFiltered(stream)) {
    PageDecodeContent(stream);
    PageDecodeAhead(document, page);
  }
  const uint32_t rotation = PageGetRotation(document, page);
  PageCanvas* canvas =
      CanvasOpen(document, stream, resources, area, resolution, kLineEndPage, rotation);
  EngineTry(
      document->context,
      [&] {
        EngineStream* data = canvas->content;
        const uint32_t size = StreamGetSize(data);
        StreamSeek(data, size);
        // New operators start on a line of their own after the old ones.
        if (size > 0) StreamPutc(data, '\n');
      },
      [&] { EngineFree(document->context, canvas); });
  return canvas;
}

PageCanvas* PageOpenCanvas(EngineDocument* document, uint32_t page, uint32_t resolution) {
  uint32_t count = PageGetContentCount(document, page);
  if (count == 0) count = PageAppendContent(document, page) + 1;
  return PageOpenContentCanvas(document, page, count - 1, resolution);
}

PageCanvas* PageWrapContents(EngineDocument* document, uint32_t page, uint32_t resolution) {
  EngineContext* context = document->context;
  const uint32_t older = PageAppendContent(document, page);
  PageCanvas* canvas = PageOpenCanvas(document, page, resolution);
  EngineTry(
      context,
      [&] {
        CanvasSaveState(canvas);
        const uint32_t start = StreamGetSize(canvas->content);
        for (uint32_t i = 0; i < older; ++i) {
          // Resolution 72: only the data is used, never the mapping.
          PageCanvas* old = PageOpenContentCanvas(document, page, 0, 72);
          EngineTry(
              context,
              [&] {
                StreamSeek(old->content, 0);
                StreamCopy(old->content, canvas->content);
              },
              [&] { EngineFree(context, old); });
          CanvasClose(old, 0);
          PageRemoveContent(document, page, 0);
          CanvasAppendLine(canvas, "");
        }
        // Whatever the old content's "q" and "Q" do, what follows starts
        // in the page's initial state.
        CanvasBalanceContent(canvas, start);
        CanvasRestoreState(canvas);
      },
      [&] { EngineFree(context, canvas); });
  return canvas;
}

}  // namespace tavex
