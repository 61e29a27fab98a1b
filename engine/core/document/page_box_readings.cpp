/*
 * Models how Poppler and MuPDF each read a page's MediaBox and CropBox, so callers can tell
 * whether both show the same area. The entry tests look at the raw entry and at its resolved
 * value. The reader functions turn a resolved value into a Rect. The Shows functions combine a
 * CropBox reading with the agreed MediaBox.
 */
#include "engine/core/document/page_box_readings.h"

#include <algorithm>
#include <cstdint>

namespace tavex {

bool BoxEntryRefersToNothing(CosObject* dict, Atom key) {
  // A raw reference whose resolved value is null points at nothing.
  return CosDictGetRaw(dict, key)->kind == kCosReference && CosDictGet(dict, key)->kind == kCosNull;
}

bool BoxEntryStands(CosObject* dict, Atom key, bool inCopy) {
  // Outside a copy, a reference to nothing still stands for MuPDF.
  return CosDictGetRaw(dict, key)->kind != kCosNull &&
         !(inCopy && BoxEntryRefersToNothing(dict, key));
}

bool StrictReaderTakesBox(CosObject* value) {
  if (value->kind != kCosArray || CosArrayCount(value) != 4) return false;
  bool zeros = true;
  for (uint32_t i = 0; i < 4; ++i) {
    CosObject* item = CosArrayGet(value, i);
    if (item->kind != kCosInteger && item->kind != kCosReal) return false;
    // Any count other than four, or any item that is not a number, rejects at once; four zeros
    // reject too, while [0 0 0 1] is taken.
    zeros = zeros && CosGetNumber(item) == 0;
  }
  return !zeros;
}

Rect LooseReaderBox(CosObject* value) {
  if (value->kind != kCosArray) return Rect{0, 0, 0, 0};
  double read[4] = {0, 0, 0, 0};
  // Items past the fourth are ignored and missing or non-number items stay 0: [10 20] reads as
  // {10,20,0,0} and orders to (0,0)-(10,20).
  for (uint32_t i = 0; i < CosArrayCount(value) && i < 4; ++i) {
    CosObject* item = CosArrayGet(value, i);
    if (item->kind == kCosInteger || item->kind == kCosReal) read[i] = CosGetNumber(item);
  }
  return Rect{std::min(read[0], read[2]), std::min(read[1], read[3]), std::max(read[0], read[2]),
              std::max(read[1], read[3])};
}

Rect StrictReaderShows(const Rect& crop, const Rect& media) {
  Rect shown = crop;
  // Example: a crop 0..700 wide on a media 0..612 wide takes 0..612 on x.
  if (shown.right - shown.left > media.right - media.left) {
    shown.left = media.left;
    shown.right = media.right;
  }
  if (shown.top - shown.bottom > media.top - media.bottom) {
    shown.bottom = media.bottom;
    shown.top = media.top;
  }
  // A crop lying outside the media clamps to a line at its edge: left 700 and right 800 on a media
  // 0..612 become 612..612.
  return Rect{std::clamp(shown.left, media.left, media.right),
              std::clamp(shown.bottom, media.bottom, media.top),
              std::clamp(shown.right, media.left, media.right),
              std::clamp(shown.top, media.bottom, media.top)};
}

Rect LooseReaderShows(const Rect& crop, const Rect& media) {
  // A crop with no area counts as none, so the whole media shows.
  if (!RectHasArea(crop)) return media;
  // Boxes that do not meet leave corners crossed, which are put in order.
  const double left = std::max(crop.left, media.left), right = std::min(crop.right, media.right);
  const double bottom = std::max(crop.bottom, media.bottom), top = std::min(crop.top, media.top);
  const Rect shown{std::min(left, right), std::min(bottom, top), std::max(left, right),
                   std::max(bottom, top)};
  // Less than one unit across on either axis shows the unit square at the origin.
  if (shown.right - shown.left < 1 || shown.top - shown.bottom < 1) return Rect{0, 0, 1, 1};
  return shown;
}

bool RectEqual(const Rect& a, const Rect& b) {
  return a.left == b.left && a.bottom == b.bottom && a.right == b.right && a.top == b.top;
}

bool RectHasArea(const Rect& rect) { return rect.left < rect.right && rect.bottom < rect.top; }

}  // namespace tavex
