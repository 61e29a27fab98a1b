// A page's rotation, kept in Rotate as a multiple of 90 degrees clockwise
// and handled in quarter turns.
#include <cstdint>
#include <limits>

#include "engine/core/base/well_known_names.h"
#include "engine/core/document/pages.h"
#include "engine/core/document/pages_detail.h"
#include "engine/core/objects/cos_put.h"

namespace tavex {

void PageSetRotation(EngineDocument* document, uint32_t page, int32_t quarterTurns) {
  PageListEntry* entry = PageEntryAt(document, page);
  CosObject* dict = PageDictAt(document, page);
  int64_t degrees = int64_t{quarterTurns} * 90;
  // A count of turns whose degrees do not fit Rotate keeps its direction.
  if (degrees > std::numeric_limits<int32_t>::max() ||
      degrees < std::numeric_limits<int32_t>::min()) {
    degrees = (quarterTurns % 4) * 90;
  }
  const Atom key = WellKnownAtom(document->context, kNameRotate);
  CosDictPutOrFree(dict, key, CosNewInteger(document, 0, static_cast<int32_t>(degrees)));
  if (entry->inherited->kind == kCosDict) CosDictRemove(entry->inherited, key);
}

uint32_t PageGetRotation(EngineDocument* document, uint32_t page) {
  PageListEntry* entry = PageEntryAt(document, page);
  CosObject* dict = PageDictAt(document, page);
  const Atom key = WellKnownAtom(document->context, kNameRotate);
  CosObject* rotate = entry->inherited->kind == kCosDict ? CosDictGet(entry->inherited, key)
                                                         : CosGetNull(document);
  if (rotate->kind != kCosInteger) rotate = CosDictGet(dict, key);
  if (rotate->kind != kCosInteger) return 0;
  int32_t degrees = rotate->integer % 360;
  if (degrees < 0) degrees += 360;
  return static_cast<uint32_t>(degrees / 90);
}

}  // namespace tavex
