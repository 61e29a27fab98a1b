// Opens arbitrary bytes as a PDF, unlocks it with the empty password, adds
// a link to each of the first pages (before anything else is read, so that
// finding who else names their Annots arrays reads the file), loads,
// decodes and writes every object, lists the pages, wraps the first
// pages' content into a new stream as the stamping tool does (with two
// workers decoding ahead and compressing) and saves the document. The contract: no memory error, no hang, nothing worse than an
// engine error code; and what was opened and saved opens again, with as
// many pages, so a stamped file that replaces its source is never one the
// engine itself refuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/content/canvas/canvas.h"
#include "engine/content/canvas/page_canvas.h"
#include "engine/core/document/actions.h"
#include "engine/core/document/annots.h"
#include "engine/core/document/document.h"
#include "engine/core/filters/deflate_ahead_detail.h"
#include "engine/core/security/document_security.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/xref.h"

namespace {

using namespace tavex;

constexpr uint32_t kPagesWrapped = 8;
constexpr uint32_t kPagesLinked = 2;

// The saved bytes open in a context of their own, unlock with the same
// empty password, list the same number of pages and parse in every object
// (as the stamping tool reads its copies back); anything else stops the
// run as a finding.
void ExpectReopens(const uint8_t* bytes, uint32_t size, uint32_t pages, bool encrypted) {
  EngineContext* context = CreateEngineContext();
  const ErrorCode code = EngineRecover(
      context,
      [&]() -> ErrorCode {
        EngineDocument* document = DocOpenMemory(context, bytes, size);
        uint32_t reopenedPages = 0;
        EngineFinally(
            context,
            [&] {
              if (encrypted && !DocCheckPassword(document, "")) {
                std::fprintf(stderr, "the saved copy does not unlock\n");
                std::abort();
              }
              reopenedPages = DocGetPageCount(document);
              DocParseAllObjects(document);
            },
            [&] { DocFree(document); });
        if (reopenedPages != pages) {
          std::fprintf(stderr, "%u pages saved, %u read back\n", pages, reopenedPages);
          std::abort();
        }
        return 0;
      },
      [](ErrorCode raised) { return raised; });
  DestroyEngineContext(context);
  if (code != 0) {
    std::fprintf(stderr, "the saved copy does not open again: error %x\n",
                 static_cast<unsigned>(code));
    std::abort();
  }
}

void Exercise(EngineDocument* document) {
  EngineContext* context = document->context;
  const auto absorb = [](ErrorCode) { return 0; };
  if (document->encrypted) {
    EngineRecover(
        context, [&] { return DocCheckPassword(document, ""); }, absorb);
  }
  for (uint32_t page = 0; page < kPagesLinked; ++page) {
    EngineRecover(
        context,
        [&] {
          CosObject* action = ActionNewURI(document, "u:", 2, 0);
          AnnotNewLink(document, page, Rect{0, 0, 10, 10}, action, 0, 0);
          return 0;
        },
        absorb);
  }
  EngineStream* sink = StreamNewMemory(context, 0);
  for (uint32_t n = 1; n < document->xrefCount; ++n) {
    EngineRecover(
        context,
        [&] {
          CosObject* object = CosLoadIndirect(document, n);
          MemoryStreamReset(sink, 0);
          CosWrite(object, sink);
          if (object->kind == kCosStream && object->stream.filtered) {
            StreamClose(CosStreamDecode(context, object));
          }
          return 0;
        },
        absorb);
  }
  StreamClose(sink);
  const uint32_t wrapped = EngineRecover(
      context, [&] { return DocGetPageCount(document); }, [](ErrorCode) { return 0u; });
  for (uint32_t page = 0; page < wrapped && page < kPagesWrapped; ++page) {
    EngineRecover(
        context,
        [&] {
          PageCanvas* canvas = PageWrapContents(document, page, 72);
          CanvasClose(canvas, 1);
          return 0;
        },
        absorb);
  }
  uint32_t pages = 0;
  uint32_t size = 0;
  uint8_t* saved = EngineRecover(
      context,
      [&] {
        pages = DocGetPageCount(document);
        return DocSaveToMemory(document, size);
      },
      [](ErrorCode) -> uint8_t* { return nullptr; });
  if (!saved) return;
  ExpectReopens(saved, size, pages, document->encrypted != 0);
  EngineFree(context, saved);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetSaveDeflateWorkers(2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EngineContext* context = CreateEngineContext();
  EngineRecover(
      context,
      [&] {
        EngineDocument* document = DocOpenMemory(context, data, static_cast<uint32_t>(size));
        EngineFinally(
            context, [&] { Exercise(document); }, [&] { DocFree(document); });
        return 0;
      },
      [](ErrorCode) { return 0; });
  DestroyEngineContext(context);
  return 0;
}
