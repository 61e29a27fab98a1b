// Flattening the page tree into the page list, and appending pages.
#include "engine/core/document/page_list.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/objects/cos_put.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/visited_objects.h"
#include "engine/core/base/well_known_names.h"
#include "engine/core/document/page_box_readings.h"
#include "engine/core/document/page_list_detail.h"

namespace tavex {
namespace {

// Portrait height, then width, in points.
constexpr int32_t kStandardSizes[kStandardPageSizeCount][2] = {
    {792, 612}, {842, 595}, {1190, 842}, {1008, 612}, {728, 516}, {649, 459}, {792, 595},
    {1031, 728}, {595, 419}, {936, 612}, {756, 522}, {1031, 728}, {708, 499}, {459, 323},
    {623, 312}, {540, 279}, {639, 279}, {684, 297}, {747, 324},
};

// Whether an ancestor's value has the form that pages may inherit.
bool Inheritable(WellKnownName key, CosObject* value) {
  // Resources must be a dictionary and Rotate any number. A MediaBox passes down only when both
  // readers take it, so a disputed one is not inherited.
  switch (key) {
    case kNameResources:
      return value->kind == kCosDict;
    case kNameRotate:
      return value->kind == kCosInteger || value->kind == kCosReal;
    case kNameMediaBox:
      return MediaBoxFormOf(value) == kMediaBoxUsable;
    default:
      // A CropBox Poppler passes over leaves the farther node's in force.
      return StrictReaderTakesBox(value);
  }
}

// Tests identity, not kind: true only for the document's own Null object.
bool IsNull(const CosObject* object) { return object == &object->document->nullObject; }

// A Pages node being walked: its Kids, the next kid to visit, the
// attributes its pages inherit (owned by the frame) and the nearest boxes
// at or above it, as the file holds them and in a copy.
struct TreeFrame {
  CosObject* kids;
  // Index into kids of the next kid to visit; the frame is popped once it reaches the array's
  // count.
  uint32_t next;
  // Freed when the frame is popped, or by the cleanup when the walk fails.
  CosObject* set;
  NearestBoxes nearest;
  NearestBoxes nearestInCopy;
};

// Starts from the parent's nearest boxes. A MediaBox in any form but absent replaces the form, and
// a CropBox MuPDF stops at replaces the crop reading, even one with no area.
NearestBoxes NearestBoxesAt(CosObject* node, const NearestBoxes& above, bool inCopy) {
  const Atom cropKey = WellKnownAtom(node->document->context, kNameCropBox);
  NearestBoxes nearest = above;
  const MediaBoxForm form = MediaBoxFormIn(node, inCopy);
  if (form != kMediaBoxAbsent) nearest.mediaBox = form;
  if (BoxEntryStands(node, cropKey, inCopy)) {
    nearest.cropBox = LooseReaderBox(CosDictGet(node, cropKey));
  }
  return nearest;
}

// The attributes below node: what its ancestors pass down, overridden by
// what the node itself gives in an inheritable form.
CosObject* NodeAttributes(EngineDocument* document, CosObject* node, CosObject* inherited) {
  EngineContext* context = document->context;
  // Works on a copy of what the ancestors pass, so the node's overrides never reach the parent
  // frame's set.
  CosObject* set = inherited->kind == kCosDict ? CosCopy(document, inherited)
                                               : CosNewDict(document, 0, 0);
  // On a fault the new set is freed and the fault passes on; on success the caller owns it.
  return EngineTry(
      context,
      [&] {
        for (WellKnownName key : kInheritableKeys) {
          const Atom atom = WellKnownAtom(context, key);
          CosObject* value = CosDictGet(node, atom);
          // A value in a form pages cannot inherit is skipped, leaving the ancestor's value in
          // force.
          if (Inheritable(key, value)) CosDictPutOrFree(set, atom, CosCopy(document, value));
        }
        return set;
      },
      [&] { CosFree(set); });
}

void PushNode(EngineDocument* document, ElementVector* frames, CosObject* node,
              CosObject* inherited, const NearestBoxes& above, const NearestBoxes& aboveInCopy) {
  EngineContext* context = document->context;
  // The set is freed here if reading Kids or appending the frame fails; once the frame is in the
  // vector, the frame owns it.
  CosObject* set = NodeAttributes(document, node, inherited);
  EngineTry(
      context,
      [&] {
        CosObject* kids = CosDictGet(node, WellKnownAtom(context, kNameKids));
        // A Pages node without a Kids array fails the whole load.
        if (kids->kind != kCosArray) RaiseError(context, err::kCannotLoadPages);
        // The nearest boxes are worked out twice because a reference to nothing counts as an entry
        // in the file but is absent in a copy.
        const TreeFrame frame{kids, 0, set, NearestBoxesAt(node, above, false),
                              NearestBoxesAt(node, aboveInCopy, true)};
        ElementVectorAppend(frames, &frame);
      },
      [&] { CosFree(set); });
}

// A CropBox the set holds: four numbers, as Inheritable lets in.
Rect CropBoxAsHeld(CosObject* box) {
  double values[4];
  // No kind check is needed, since only a CropBox StrictReaderTakesBox accepted enters the set;
  // corners are kept as written, unordered.
  for (uint32_t i = 0; i < 4; ++i) values[i] = CosGetNumber(CosArrayGet(box, i));
  return Rect{values[0], values[1], values[2], values[3]};
}

// The entry keeps only the inherited attributes that the page lacks; set is
// a dictionary, or the Null object for a page that inherits nothing.
void AppendPageEntry(EngineDocument* document, CosObject* page, CosObject* set,
                     const NearestBoxes& nearest, const NearestBoxes& nearestInCopy) {
  EngineContext* context = document->context;
  // inherited starts as the Null object, which marks a page that inherits nothing.
  auto* entry = static_cast<PageListEntry*>(EngineAlloc(context, sizeof(PageListEntry)));
  *entry = PageListEntry{page, &document->nullObject, document, nearest, nearestInCopy};
  EngineTry(
      context,
      [&] {
        // The ancestor flags are read from the set before the page's own keys are removed, so they
        // record what ancestors gave even where the page overrides it.
        if (set->kind == kCosDict && CosDictCount(set) > 0) {
          entry->ancestorMediaBox =
              CosDictGet(set, WellKnownAtom(context, kNameMediaBox))->kind != kCosNull;
          CosObject* crop = CosDictGet(set, WellKnownAtom(context, kNameCropBox));
          if (crop->kind == kCosArray) {
            entry->ancestorCropBox = 1;
            entry->strictAncestorCropBox = CropBoxAsHeld(crop);
          }
          // The kept copy then drops each key the page gives itself. For example, with Rotate and
          // Resources inherited and the page giving Resources, only Rotate stays.
          entry->inherited = CosCopy(document, set);
          for (WellKnownName key : kInheritableKeys) {
            const Atom atom = WellKnownAtom(context, key);
            if (!IsNull(CosDictGet(page, atom))) CosDictRemove(entry->inherited, atom);
          }
        }
        // Appending is the last step; if it fails, the entry and its copy are freed and the page
        // is not listed.
        PointerVectorAppend(document->pageList, entry);
      },
      [&] {
        CosFree(entry->inherited);
        EngineFree(context, entry);
      });
}

CosObject* CatalogPages(EngineDocument* document) {
  // A root that is not a dictionary answers the Null object, which callers reject by its kind.
  if (document->root->kind != kCosDict) return &document->nullObject;
  return CosDictGet(document->root, WellKnownAtom(document->context, kNamePages));
}

void EnsurePageList(EngineDocument* document) {
  // The list is built on first use and kept until PageListFree drops it.
  if (!document->pageList) DocBuildPageList(document);
}

}  // namespace

MediaBoxForm MediaBoxFormOf(CosObject* value) {
  // Null is absent, and any other non-array is passed over by both readers.
  if (value->kind == kCosNull) return kMediaBoxAbsent;
  if (value->kind != kCosArray) return kMediaBoxPassedOver;
  const uint32_t count = CosArrayCount(value);
  bool numbers = count == 4;
  double read[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < count && i < 4; ++i) {
    CosObject* item = CosArrayGet(value, i);
    if (item->kind == kCosInteger || item->kind == kCosReal) {
      read[i] = CosGetNumber(item);
    } else {
      numbers = false;
    }
  }
  // Examples: [0 0 612 792] is usable; [0 0 0 792] is four numbers with no area, so disputed; a
  // fifth item makes [0 0 612 792 5] disputed; [0 0 612 /x] reads 0,0,612,0 with no area, so
  // passed over.
  const bool zeros = read[0] == 0 && read[1] == 0 && read[2] == 0 && read[3] == 0;
  const bool area = read[0] != read[2] && read[1] != read[3];
  // What Poppler takes against what MuPDF takes.
  if (numbers && !zeros) return area ? kMediaBoxUsable : kMediaBoxDisputed;
  return area ? kMediaBoxDisputed : kMediaBoxPassedOver;
}

MediaBoxForm MediaBoxFormIn(CosObject* dict, bool inCopy) {
  const Atom key = WellKnownAtom(dict->document->context, kNameMediaBox);
  // MuPDF stops at such an entry but reads no area, and Poppler treats it as null, so both pass
  // over it; a copy writes it as null, so there it is absent.
  if (BoxEntryRefersToNothing(dict, key)) return inCopy ? kMediaBoxAbsent : kMediaBoxPassedOver;
  return MediaBoxFormOf(CosDictGet(dict, key));
}

void DocLoadPageTree(EngineDocument* document, CosObject* node, uint32_t* counter,
                     CosObject* inherited) {
  EngineContext* context = document->context;
  const Atom typeKey = WellKnownAtom(context, kNameType);
  const Atom pageType = WellKnownAtom(context, kNamePage);
  const Atom pagesType = WellKnownAtom(context, kNamePages);
  VisitedObjects visited(context);
  // The walk keeps its own stack, so the depth of a tree costs heap, not
  // machine stack; each node is pushed once, so the walk ends.
  ElementVector* frames = ElementVectorNew(context, sizeof(TreeFrame), 4);
  EngineFinally(
      context,
      [&] {
        // The start node is marked, so a kid that points back at it is skipped instead of walked
        // again.
        if (node->indirect) visited.Mark(node->number);
        const NearestBoxes above =
            inherited->kind == kCosDict ? NearestBoxesAt(inherited, NearestBoxes{}, false)
                                        : NearestBoxes{};
        PushNode(document, frames, node, inherited, above, above);
        while (frames->count > 0) {
          auto* top = static_cast<TreeFrame*>(ElementVectorAt(frames, frames->count - 1));
          // The count drops before the set is freed, so the cleanup loop, which walks only frames
          // still counted, never frees it twice.
          if (top->next >= top->kids->array.count) {
            CosObject* set = top->set;
            --frames->count;
            CosFree(set);
            continue;
          }
          CosObject* kid = CosArrayGet(top->kids, top->next++);
          // A direct or non-dictionary kid, or a Type other than Page or Pages, fails the whole
          // load.
          if (kid->kind != kCosDict || !kid->indirect) RaiseError(context, err::kCannotLoadPages);
          CosObject* type = CosDictGet(kid, typeKey);
          if (type->kind != kCosName) RaiseError(context, err::kCannotLoadPages);
          if (type->name != pageType && type->name != pagesType) {
            RaiseError(context, err::kCannotLoadPages);
          }
          // Mark is false for a number already seen, so a page listed twice or a kid leading back
          // to an ancestor adds nothing.
          if (!visited.Mark(kid->number)) continue;
          if (type->name == pageType) {
            AppendPageEntry(document, kid, top->set, top->nearest, top->nearestInCopy);
            ++*counter;
          } else {
            PushNode(document, frames, kid, top->set, top->nearest, top->nearestInCopy);
          }
        }
      },
      [&] {
        // This also runs on success, when every frame has been popped and nothing is left to free.
        for (uint32_t i = 0; i < frames->count; ++i) {
          CosFree(static_cast<TreeFrame*>(ElementVectorAt(frames, i))->set);
        }
        ElementVectorFree(frames);
      });
}

void DocBuildPageList(EngineDocument* document) {
  EngineContext* context = document->context;
  CosObject* pages = CatalogPages(document);
  if (pages->kind != kCosDict) RaiseError(context, err::kCannotLoadPages);
  int64_t claimed = 0;
  // Count must be a whole number; its value only sizes the list.
  if (!CosGetWholeNumber(CosDictGet(pages, WellKnownAtom(context, kNameCount)), claimed)) {
    RaiseError(context, err::kCannotLoadPages);
  }
  // The old list is freed only after the catalog checks pass, so a failing check keeps it.
  PageListFree(document);
  // Every page is an object of the table, so the table bounds the count
  // however large the file claims it to be.
  const uint32_t capacity =
      static_cast<uint32_t>(std::clamp<int64_t>(claimed, 0, int64_t{document->xrefCount}));
  // Example: a Count of 2000000 in a table of 50 objects reserves 50 slots, and a negative Count
  // reserves none.
  document->pageList = PointerVectorNew(context, capacity);
  // An empty starting dictionary that passes nothing down, freed whether or not the load succeeds.
  CosObject* start = CosNewDict(document, 0, 0);
  EngineFinally(
      context,
      [&] {
        EngineTry(
            context,
            [&] {
              uint32_t counter = 0;
              DocLoadPageTree(document, pages, &counter, start);
            },
            // Kept, a list half built would answer the next call with the
            // pages found before the fault, as if the tree were whole.
            [&] { PageListFree(document); });
      },
      [&] { CosFree(start); });
}

uint32_t DocGetPageCount(EngineDocument* document) {
  EnsurePageList(document);
  return document->pageList->count;
}

CosObject* DocGetPageDict(EngineDocument* document, uint32_t index) {
  EnsurePageList(document);
  // Builds the list if needed, so an index past the last page raises even on a first call.
  if (index >= document->pageList->count) RaiseError(document->context, err::kOutOfBound);
  return static_cast<PageListEntry*>(document->pageList->items[index])->page;
}

uint32_t DocAppendPage(EngineDocument* document, double width, double height) {
  EngineContext* context = document->context;
  EnsurePageList(document);
  CosObject* pages = CatalogPages(document);
  CosObject* count = CosDictGet(pages, WellKnownAtom(context, kNameCount));
  CosObject* kids = CosDictGet(pages, WellKnownAtom(context, kNameKids));
  // The page's Parent must be able to refer to the node.
  if (count->kind != kCosInteger || kids->kind != kCosArray || !pages->indirect) {
    RaiseError(context, err::kIllegalCosObject);
  }

  CosObject* page = CosNewDict(document, 1, 4);
  CosDictPutOrFree(page, kNameType, CosNewName(document, 0, WellKnownAtom(context, kNamePage)));
  CosDictPut(page, WellKnownAtom(context, kNameParent), pages);
  CosObject* mediaBox = CosNewArray(document, 0, 4);
  EngineTry(
      context,
      [&] {
        CosArrayAppendOrFree(mediaBox, CosNewInteger(document, 0, 0));
        CosArrayAppendOrFree(mediaBox, CosNewInteger(document, 0, 0));
        CosArrayAppendOrFree(mediaBox, CosNewReal(document, 0, width));
        CosArrayAppendOrFree(mediaBox, CosNewReal(document, 0, height));
      },
      [&] { CosFree(mediaBox); });
  CosDictPutOrFree(page, kNameMediaBox, mediaBox);
  CosDictPutOrFree(page, kNameResources, CosNewDict(document, 0, 0));

  // The page always joins the Kids of the catalog's Pages node, however deep the tree is.
  CosArrayAppend(kids, page);
  // Count stops at INT32_MAX instead of wrapping.
  CosSetInteger(count, count->integer == INT32_MAX ? INT32_MAX : count->integer + 1);

  // The new page's index is the list's length before its entry goes in.
  const uint32_t index = document->pageList->count;
  AppendPageEntry(document, page, &document->nullObject, NearestBoxes{}, NearestBoxes{});
  return index;
}

uint32_t DocAppendStandardPage(EngineDocument* document, uint32_t sizeIndex, int32_t orientation) {
  if (sizeIndex >= kStandardPageSizeCount) RaiseError(document->context, err::kOutOfBound);
  // Rows hold portrait height, then width: row 0 gives a page 612 wide and 792 high in portrait,
  // and 792 wide in landscape.
  const double height = kStandardSizes[sizeIndex][0];
  const double width = kStandardSizes[sizeIndex][1];
  if (orientation == kLandscape) return DocAppendPage(document, height, width);
  return DocAppendPage(document, width, height);
}

void DocPushInheritedAttributes(EngineDocument* document) {
  EnsurePageList(document);
  // Writes each page's inherited attributes into the page, then resets inherited to the Null
  // object, so a second call finds nothing left to push.
  for (uint32_t i = 0; i < document->pageList->count; ++i) {
    auto* entry = static_cast<PageListEntry*>(document->pageList->items[i]);
    if (entry->inherited->kind != kCosDict) continue;
    for (uint32_t k = 0; k < CosDictCount(entry->inherited); ++k) {
      Atom key;
      CosObject* value;
      CosDictGetEntry(entry->inherited, k, key, value);
      CosDictPutOrFree(entry->page, key, CosCopy(document, value));
    }
    CosFree(entry->inherited);
    entry->inherited = &document->nullObject;
  }
}

// Frees each entry and its inherited dictionary, then the vector, leaving pageList null so the
// next use rebuilds it.
void PageListFree(EngineDocument* document) {
  PointerVector* list = document->pageList;
  if (!list) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    auto* entry = static_cast<PageListEntry*>(list->items[i]);
    CosFree(entry->inherited);
    EngineFree(document->context, entry);
  }
  PointerVectorFree(list);
  document->pageList = nullptr;
}

}  // namespace tavex
