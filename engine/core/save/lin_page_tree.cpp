// Clearing the Pages nodes of a linearized file: once every page holds its
// inherited attributes itself, a node that still offers them would give a
// reader two sources for the same value, and checkers of linearized files
// refuse that.
#include "engine/core/document/document.h"
#include "engine/core/base/vector.h"
#include "engine/core/save/lin_numbering_detail.h"
#include "engine/core/document/page_list.h"
#include "engine/core/objects/visited_objects.h"

namespace tavex {

void LinDropInheritedAttributes(EngineDocument* document) {
  EngineContext* context = document->context;
  const Atom kidsKey = WellKnownAtom(context, kNameKids);
  const Atom typeKey = WellKnownAtom(context, kNameType);
  const Atom pagesType = WellKnownAtom(context, kNamePages);
  CosObject* root = CosDictGet(document->root, WellKnownAtom(context, kNamePages));
  if (root->kind != kCosDict) return;
  VisitedObjects visited(context);
  // The walk keeps its own stack of nodes still to clear; each indirect
  // node is pushed once, so a cyclic tree ends too.
  ScopedPointerVector nodes(context);
  if (root->indirect) visited.Mark(root->number);
  PointerVectorAppend(&nodes.vector, root);
  while (nodes.vector.count > 0) {
    auto* node = static_cast<CosObject*>(nodes.vector.items[--nodes.vector.count]);
    for (WellKnownName key : kInheritableKeys) CosDictRemove(node, WellKnownAtom(context, key));
    CosObject* kids = CosDictGet(node, kidsKey);
    if (kids->kind != kCosArray) continue;
    for (uint32_t i = 0; i < CosArrayCount(kids); ++i) {
      CosObject* kid = CosArrayGet(kids, i);
      if (kid->kind != kCosDict || !kid->indirect) continue;
      CosObject* type = CosDictGet(kid, typeKey);
      if (type->kind != kCosName || type->name != pagesType) continue;
      if (visited.Mark(kid->number)) PointerVectorAppend(&nodes.vector, kid);
    }
  }
}

}  // namespace tavex
