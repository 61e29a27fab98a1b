// The stamp job as the main window hands it to the worker and the stamping
// routine reads it. Lengths are points (1/72 inch).
#pragma once

#include <memory>
#include <string>

#include "platform/bitmap/bitmap.h"

namespace vantrel {

struct BitmapDeleter {
  void operator()(Bitmap* bitmap) const { BitmapFree(bitmap); }
};
using OwnedBitmap = std::unique_ptr<Bitmap, BitmapDeleter>;

struct TWorkOption {
  // Web address put over the stamp as a link; empty for none.
  std::string URL;
  // Page box the placement refers to: 0 CropBox ("Border"), 1 BleedBox,
  // 2 TrimBox, 3 ArtBox.
  int RelativeTo = 0;
  // Index chosen in the "Compression" list; its meaning depends on the
  // picture's bit depth.
  int Compression = 0;
  // The stamp picture, owned; none until the window copies one in.
  OwnedBitmap Bitmap;
  // Margins; positive values move the stamp right and down.
  float OffsetX = 0;
  float OffsetY = 0;
  // Target size of the stamp.
  float Width = 0;
  float Height = 0;
  // Placement cell 0-8, row by row from the top-left.
  int Position = 0;
  // 0 all pages, 1 the first page, 2 the range FromPage..ToPage (1-based,
  // inclusive).
  int PageSelection = 0;
  int FromPage = 1;
  int ToPage = 1;
  // True: the picture is drawn over the page's earlier content.
  bool BringToFront = true;
};

}  // namespace vantrel
