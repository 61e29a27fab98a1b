// A loaded page's boxes as the two readers a stamp is checked in read
// them. Poppler reads a box entry only when it holds four numbers, not all
// zero, and passes over anything else for the box of the next node above.
// MuPDF takes the nearest entry there is, whatever it holds, and reads it
// as four numbers (0 for an item that is none or is missing); a box that
// leaves no area counts as none. A reference to no object counts as null
// for Poppler and as an entry for MuPDF.
#pragma once

#include "engine/core/base/atoms.h"
#include "engine/core/base/writers.h"
#include "engine/core/objects/cos.h"

namespace tavex {

// Whether the dictionary's entry refers to an object that is not there
// (past the table, a free row, or an object that is null).
bool BoxEntryRefersToNothing(CosObject* dict, Atom key);
// Whether MuPDF stops at the dictionary's entry: anything but null, as the
// file holds it; in a copy, which writes a reference to no object as null,
// not such a reference either.
bool BoxEntryStands(CosObject* dict, Atom key, bool inCopy);

// Whether Poppler reads the value (resolved) as a box.
bool StrictReaderTakesBox(CosObject* value);
// The value (resolved) as MuPDF reads it, corners ordered; no area where
// it reads no box.
Rect LooseReaderBox(CosObject* value);

// The area each reader shows of a page whose MediaBox media (ordered) they
// agree on, given the CropBox it takes, ordered: for Poppler the media
// where it takes none, for MuPDF its reading. Poppler gives a CropBox
// wider or higher than the MediaBox the MediaBox's extent on that axis,
// then clips it to the MediaBox, down to a line at its edge; MuPDF
// intersects the two, and shows a unit square for what is less than a
// unit across.
Rect StrictReaderShows(const Rect& crop, const Rect& media);
Rect LooseReaderShows(const Rect& crop, const Rect& media);

bool RectEqual(const Rect& a, const Rect& b);
bool RectHasArea(const Rect& rect);

}  // namespace tavex
