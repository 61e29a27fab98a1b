// Page-level operations on a page of the page list, addressed by document
// and 0-based page index: content streams, rotation and boxes. Every
// operation builds the page list first when it is absent; a page index not
// below the page count raises 7 "Out Of Bound".
#pragma once

#include <cstdint>

#include "engine/core/base/writers.h"
#include "engine/core/document/document.h"
#include "engine/core/objects/cos.h"

namespace tavex {

enum PageBoxKind : uint32_t {
  kMediaBox = 0,
  kCropBox = 1,
  kBleedBox = 2,
  kTrimBox = 3,
  kArtBox = 4,
};

// The MediaBox every new page without one is given, in points (A4).
inline constexpr Rect kDefaultMediaBox = {0, 0, 595, 842};
// The size readers show a loaded page without a usable MediaBox (US
// Letter); a stamp placed on any other size would miss the page they show.
inline constexpr Rect kLoadedPageMediaBox = {0, 0, 612, 792};

// Content streams. A page's Contents is absent, one stream or an array of
// streams; new streams are indirect, empty, with Length 0.
uint32_t PageGetContentCount(EngineDocument* document, uint32_t page);
// Returns the new stream's index.
uint32_t PageAppendContent(EngineDocument* document, uint32_t page);
// Inserts a new stream at position (up to the count); returns the position.
uint32_t PageInsertContent(EngineDocument* document, uint32_t page, uint32_t position);
// The removed stream stays in the cross-reference table until a compacting
// save drops it.
void PageRemoveContent(EngineDocument* document, uint32_t page, uint32_t content);

// Rotation in clockwise quarter turns 0..3 (Rotate / 90).
void PageSetRotation(EngineDocument* document, uint32_t page, int32_t quarterTurns);
uint32_t PageGetRotation(EngineDocument* document, uint32_t page);

// The box as the file holds it, corners in array order; a missing box falls
// back: MediaBox to kDefaultMediaBox, CropBox to the MediaBox, the others to
// the CropBox. A loaded page's MediaBox is the one readers show (see
// MediaBoxForm): the page's own or the nearest node's where every reader
// takes it, kLoadedPageMediaBox where every reader passes over what the
// tree holds. Its CropBox is the one Poppler takes where MuPDF shows the
// same area of the page (see page_box_readings.h); one both pass over
// counts as absent. Where readers differ, in the file or in a copy of it,
// it raises 0x30002 (0x10011 for a box of the page's own that is not an
// array).
Rect PageGetBox(EngineDocument* document, uint32_t page, uint32_t kind);
// Whether a copy of the document could show the page otherwise than the
// file does: its MediaBox or CropBox, or the nearest one above it, refers
// to no object. A copy writes the reference as null, which MuPDF passes
// over where it stops at the reference. PageGetBox refuses the page where
// the copy does show it otherwise.
bool PageBoxRefersToNothing(EngineDocument* document, uint32_t page);
// Writes the box as four reals; kinds outside 0..4 leave the page alone.
void PageSetBox(EngineDocument* document, uint32_t page, uint32_t kind, Rect box);
void PageSetBoxByRef(EngineDocument* document, uint32_t page, uint32_t kind, const Rect* box);

// The same rectangle with the smaller coordinate first on each axis, for
// boxes and rectangles given by any two opposite corners.
Rect RectNormalize(const Rect& rect);
// The area a viewer shows: the CropBox clipped to the MediaBox, both
// normalised. A CropBox that leaves no area inside the MediaBox gives the
// MediaBox: the whole page rather than nothing (on a page the engine made;
// on a loaded one readers differ on such a box, and PageGetBox refuses it).
Rect PageGetVisibleBox(EngineDocument* document, uint32_t page);
// The box of the kind as a viewer clips it, normalised: the MediaBox as it
// is, the CropBox as PageGetVisibleBox gives it, and the BleedBox, TrimBox
// or ArtBox clipped to that visible area (all of it when they leave none).
Rect PageGetClippedBox(EngineDocument* document, uint32_t page, uint32_t kind);

// UserUnit values outside these are taken for damage: no reader makes a
// usable page of them.
inline constexpr double kMinUserUnit = 0.001;
inline constexpr double kMaxUserUnit = 75000;
// The size of the page's user-space unit in points (1/72 inch): its
// UserUnit when that is a number from kMinUserUnit to kMaxUserUnit, else 1.
double PageGetUserUnit(EngineDocument* document, uint32_t page);

// Whether the page belongs to a logical structure: it has StructParents, or
// the document a StructTreeRoot. Its marked content is then referred to by
// the structure tree, as content of this page.
bool PageIsTagged(EngineDocument* document, uint32_t page);

// What a canvas opener needs from the core.
// The content stream at the index (Contents absent or the index outside it:
// 7; an item that is not a stream or Contents of another kind: 0x10011).
CosObject* PageGetContentStream(EngineDocument* document, uint32_t page, uint32_t content);
// The page's own Resources dictionary; a page without one gets a direct copy
// of what it inherits (which it then no longer inherits), or an empty one.
CosObject* PageUseOwnResources(EngineDocument* document, uint32_t page);
// Decodes a filtered stream's data in place and drops every filter key
// (Filter, F, DecodeParms, DP); Length becomes the decoded size. A decoding
// error leaves the stream unchanged.
void PageDecodeContent(CosObject* stream);
// Starts decoding the content of the few pages after this one on the
// document's workers, when it has them: a caller that opens canvases on
// the pages in order then finds it decoded. Never raises.
void PageDecodeAhead(EngineDocument* document, uint32_t page);

}  // namespace tavex
