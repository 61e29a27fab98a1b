// A walk over containers without recursion, so that no file can make the
// engine recurse without bound.
#pragma once

#include "engine/core/base/vector.h"
#include "engine/core/objects/cos.h"

namespace tavex {

// onReference decides for each Reference met whether its target is to be
// walked too: it returns the target, or null to pass it over.
class ObjectWalker {
 public:
  explicit ObjectWalker(EngineContext* context) : pending_{nullptr, 0, 0, context} {}
  ~ObjectWalker() { EngineFree(pending_.context, pending_.items); }
  ObjectWalker(const ObjectWalker&) = delete;
  ObjectWalker& operator=(const ObjectWalker&) = delete;

  template <class OnReference>
  void Walk(CosObject* start, OnReference&& onReference) {
    Push(start);
    while (pending_.count > 0) {
      CosObject* container = static_cast<CosObject*>(pending_.items[--pending_.count]);
      auto visit = [&](CosObject* child) {
        if (child->kind == kCosReference) {
          if (CosObject* target = onReference(child)) Push(target);
        } else {
          Push(child);
        }
      };
      switch (container->kind) {
        case kCosArray:
          for (uint32_t i = 0; i < container->array.count; ++i) visit(container->array.items[i]);
          break;
        case kCosDict:
          for (uint32_t i = 0; i < container->dict.count; ++i) {
            visit(container->dict.entries[i].value);
          }
          break;
        case kCosStream:
          Push(container->stream.dict);
          break;
        default:
          break;
      }
    }
  }

 private:
  void Push(CosObject* object) {
    if (object->kind & kCosContainer) PointerVectorAppend(&pending_, object);
  }
  PointerVector pending_;
};

}  // namespace tavex
