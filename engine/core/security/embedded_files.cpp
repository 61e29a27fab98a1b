#include "engine/core/security/embedded_files_detail.h"

#include <cstring>

#include "engine/core/base/owned.h"
#include "engine/core/base/vector.h"
#include "engine/core/document/document.h"

namespace tavex {
namespace {

class EmbeddedFileMarker {
 public:
  // listedCount covers the numbers that EF dictionaries given by reference
  // may have; such a dictionary is read only after the pass.
  EmbeddedFileMarker(EngineDocument* document, uint32_t listedCount)
      : document_(document),
        ef_(WellKnownAtom(document->context, kNameEF)),
        listed_(document->context,
                static_cast<uint8_t*>(EngineAlloc(document->context, listedCount))),
        listedCount_(listedCount) {
    std::memset(listed_.get(), 0, listedCount);
  }

  // Looks through the object's dictionaries, arrays and stream
  // dictionaries for EF entries; references are not followed.
  void Scan(CosObject* start) {
    ScopedPointerVector work(document_->context);
    PointerVector& pending = work.vector;
    PointerVectorAppend(&pending, start);
    while (pending.count > 0) {
      auto* object = static_cast<CosObject*>(pending.items[--pending.count]);
      switch (object->kind) {
        case kCosArray:
          for (uint32_t i = 0; i < object->array.count; ++i) {
            Push(&pending, object->array.items[i]);
          }
          break;
        case kCosDict:
          for (uint32_t i = 0; i < object->dict.count; ++i) {
            const CosDictEntry& entry = object->dict.entries[i];
            if (entry.key == ef_) TakeFileList(entry.value);
            Push(&pending, entry.value);
          }
          break;
        case kCosStream:
          Push(&pending, object->stream.dict);
          break;
        default:
          break;
      }
    }
  }

  // The EF dictionaries that were given by reference, loaded now that the
  // streams they may name are marked by every other one.
  void TakeListedFileLists() {
    EngineContext* context = document_->context;
    for (uint32_t number = 1; number < listedCount_; ++number) {
      if (!listed_.get()[number]) continue;
      EngineRecover(
          context, [&] { MarkFiles(CosLoadIndirect(document_, number)); },
          [&](ErrorCode code) {
            if ((code >> 16) != kCosObjectLevel) RaiseError(context, code);
          });
    }
  }

 private:
  static void Push(PointerVector* pending, CosObject* object) {
    if (object->kind & kCosContainer) PointerVectorAppend(pending, object);
  }

  void TakeFileList(CosObject* value) {
    if (value->kind == kCosDict) {
      MarkFiles(value);
    } else if (value->kind == kCosReference && value->reference.number < listedCount_) {
      listed_.get()[value->reference.number] = 1;
    }
  }

  // Every entry of an EF dictionary (F, UF, DOS, Mac, Unix) is an embedded
  // file stream, which is always indirect.
  void MarkFiles(CosObject* fileList) {
    if (fileList->kind != kCosDict) return;
    for (uint32_t i = 0; i < fileList->dict.count; ++i) {
      const CosObject* file = fileList->dict.entries[i].value;
      if (file->kind != kCosReference) continue;
      const uint32_t number = file->reference.number;
      if (number > 0 && number < document_->xrefCount) {
        document_->xrefTable[number].embeddedFile = 1;
      }
    }
  }

  EngineDocument* document_;
  Atom ef_;
  Owned<uint8_t> listed_;
  uint32_t listedCount_;
};

}  // namespace

bool SecurityEmbeddedFilesDiffer(const SecurityHandler* handler) {
  return handler->keys.R == 4 && !handler->setUpForSave &&
         handler->effMethod != handler->stmfMethod;
}

void SecurityMarkSourceEmbeddedFiles(EngineDocument* document) {
  SecurityHandler& handler = document->security;
  if (!SecurityEmbeddedFilesDiffer(&handler) || handler.embeddedFilesMarked) return;
  EmbeddedFileMarker marker(document, document->xrefCount);
  // Parsed, not loaded: a stream is decrypted only once it is known
  // whether a file specification names it.
  DocVisitAllObjects(document, ObjectVisitor{[](void* user, CosObject* object) {
                                               static_cast<EmbeddedFileMarker*>(user)->Scan(object);
                                             },
                                             &marker});
  marker.TakeListedFileLists();
  handler.embeddedFilesMarked = 1;
}

void SecurityMarkLoadedEmbeddedFiles(EngineDocument* document) {
  EmbeddedFileMarker marker(document, document->xrefCount);
  for (uint32_t number = 1; number < document->xrefCount; ++number) {
    document->xrefTable[number].embeddedFile = 0;
  }
  for (uint32_t number = 1; number < document->xrefCount; ++number) {
    const XrefEntry& entry = document->xrefTable[number];
    if (entry.loaded) marker.Scan(entry.object);
  }
  marker.TakeListedFileLists();
}

}  // namespace tavex
