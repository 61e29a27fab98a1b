// Plays arbitrary bytes as an enhanced metafile on a page canvas. The
// contract: no memory error, no hang, nothing worse than an engine error.
#include <cstddef>
#include <cstdint>

#include "engine/content/canvas/page_canvas.h"
#include "engine/content/emf/emf.h"
#include "engine/core/document/page_list.h"

using namespace tavex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EngineContext* context = CreateEngineContext();
  EngineDocument* document = DocNew(context);
  EngineRecover(
      context,
      [&] {
        PageCanvas* canvas = PageOpenCanvas(document, DocAppendPage(document, 612, 792), 72);
        EmfMetafile* metafile = nullptr;
        EngineFinally(
            context,
            [&] {
              metafile = EmfOpenBytes(context, data, size);
              CanvasPlayMetafile(canvas, metafile, 10, 10, 0.5, 0.5);
            },
            [&] {
              EmfFree(context, metafile);
              CanvasClose(canvas, 0);
            });
        return 0;
      },
      [](ErrorCode) { return 0; });
  DocFree(document);
  DestroyEngineContext(context);
  return 0;
}

// Text records select installed fonts: fontconfig keeps a block of its
// configuration parse unreachable for the life of the process; that is the
// library's, not the engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
