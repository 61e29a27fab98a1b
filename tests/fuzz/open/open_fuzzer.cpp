// Opens arbitrary bytes as a PDF, unlocks it with the empty password,
// loads, decodes and writes every object, lists the pages and saves the
// document. The contract: no memory error, no hang, nothing worse than an
// engine error code.
#include <cstddef>
#include <cstdint>

#include "engine/core/document/document.h"
#include "engine/core/security/document_security.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "engine/core/filters/stream_decode.h"
#include "engine/core/objects/xref.h"

namespace {

using namespace tavex;

void Exercise(EngineDocument* document) {
  EngineContext* context = document->context;
  const auto absorb = [](ErrorCode) { return 0; };
  if (document->encrypted) {
    EngineRecover(
        context, [&] { return DocCheckPassword(document, ""); }, absorb);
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
  EngineRecover(
      context,
      [&] {
        DocBuildPageList(document);
        uint32_t size = 0;
        EngineFree(context, DocSaveToMemory(document, size));
        return 0;
      },
      absorb);
}

}  // namespace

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
