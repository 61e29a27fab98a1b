// The flattened page list of a document: every page of the page tree in
// document order, with the attributes it inherits from its ancestors.
#pragma once

#include <cstdint>

#include "engine/core/base/writers.h"
#include "engine/core/objects/cos.h"
#include "engine/core/base/well_known_names.h"

namespace tavex {

// The boxes MuPDF finds above a page without its own: the MediaBoxForm of
// the nearest Pages node's MediaBox, and the nearest node's CropBox as it
// reads it (LooseReaderBox: no area for none or one it cannot read).
struct NearestBoxes {
  uint8_t mediaBox = 0;
  Rect cropBox = {0, 0, 0, 0};
};

struct PageListEntry {
  CosObject* page;       // the page dictionary
  CosObject* inherited;  // direct dictionary of inherited attributes, or the Null object
  EngineDocument* document;
  // The nearest boxes as the file holds the tree, and as a copy of it
  // holds it: a copy writes a reference to no object as null, which MuPDF
  // passes over where it stopped at the reference.
  NearestBoxes nearest = {};
  NearestBoxes nearestInCopy = {};
  // Whether a node above holds a MediaBox both readers take: for a page
  // without a usable box of its own, readers differ on which box counts.
  uint8_t ancestorMediaBox = 0;
  // The CropBox Poppler takes from the nodes above a page without its own
  // (whether there is one, and the box as held).
  uint8_t ancestorCropBox = 0;
  Rect strictAncestorCropBox = {0, 0, 0, 0};
};

// How readers take a MediaBox value. Poppler takes four numbers, not all
// zero, and passes over anything else for the next node's box; MuPDF
// takes the nearest box whatever it holds, reading its first four items
// with anything but a number as 0, and passes over what leaves no area.
// Passed over by both, the page is US Letter unless a node offers a box.
// A reference to no object is passed over: Poppler goes on to the next
// node's box, MuPDF stops at it as at anything else it cannot read; in a
// copy, which writes it as null, it is absent.
enum MediaBoxForm : uint8_t {
  kMediaBoxAbsent = 0,  // null
  kMediaBoxUsable,      // every reader takes it
  kMediaBoxPassedOver,  // every reader passes over it
  kMediaBoxDisputed,    // one reader takes it, the other passes over it
};
MediaBoxForm MediaBoxFormOf(CosObject* value);
// The form of the MediaBox entry of a page or Pages node, as the file
// holds it or in a copy.
MediaBoxForm MediaBoxFormIn(CosObject* dict, bool inCopy);

// The attributes a page inherits from the Pages nodes above it.
inline constexpr WellKnownName kInheritableKeys[] = {kNameResources, kNameMediaBox, kNameCropBox,
                                                     kNameRotate};

// Sizes for DocAppendStandardPage, in points.
inline constexpr uint32_t kStandardPageSizeCount = 19;
inline constexpr int32_t kLandscape = 1;

// Rebuilds the list from the catalog's Pages tree. A node reached a second
// time (a Kids cycle, a page listed twice) is passed over; Count is only a
// hint for the list's first capacity.
void DocBuildPageList(EngineDocument* document);
// Appends the pages below node to the list, counting them in counter;
// inherited holds what the node's ancestors pass down (a direct dictionary,
// left unchanged).
void DocLoadPageTree(EngineDocument* document, CosObject* node, uint32_t* counter,
                     CosObject* inherited);
uint32_t DocGetPageCount(EngineDocument* document);
// An index not below the page count raises 7 "Out Of Bound".
CosObject* DocGetPageDict(EngineDocument* document, uint32_t index);
// Width and height in points; returns the new page's index.
uint32_t DocAppendPage(EngineDocument* document, double width, double height);
// sizeIndex below kStandardPageSizeCount, else 7 "Out Of Bound";
// orientation kLandscape exchanges width and height.
uint32_t DocAppendStandardPage(EngineDocument* document, uint32_t sizeIndex, int32_t orientation);
// Copies each page's inherited attributes into its own dictionary.
void DocPushInheritedAttributes(EngineDocument* document);

}  // namespace tavex
