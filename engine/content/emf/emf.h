// Windows enhanced metafiles (EMF) played onto a page canvas. The metafile
// is read by the engine itself: there is no GDI, so every record is checked
// against the bytes it came from before it is used.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/content/canvas/canvas.h"
#include "engine/core/base/context.h"

namespace tavex {

// A metafile's bytes, owned by the record (released by EmfFree).
struct EmfMetafile {
  uint8_t* data;
  size_t size;  // the header's byte count: every record lies inside it
  uint32_t handleCount;
  int32_t boundsRight;
  int32_t boundsBottom;
};

// Copies and checks the header: type 1 with the " EMF" signature, a byte
// count that the data holds. Raises err::kCannotCreateEmfFile otherwise.
EmfMetafile* EmfOpenBytes(EngineContext* context, const uint8_t* data, size_t size);
// Reads a whole file through EmfOpenBytes; 3 "Cannot Open File" when it
// cannot be read.
EmfMetafile* EmfOpenFile(EngineContext* context, const char* path);
void EmfFree(EngineContext* context, EmfMetafile* metafile);

// The picture's size in device pixels: the header bounds' right and bottom
// plus 1.
void EmfGetSize(const EmfMetafile* metafile, int32_t& width, int32_t& height);

// Plays every record up to EMR_EOF onto the canvas, in the canvas's current
// placement. Records that do not fit their own size are an error.
void EmfPlay(PageCanvas* canvas, const EmfMetafile* metafile);

// Plays the metafile with its logical unit scaled by sx, sy and its origin
// at x, y (canvas units); the canvas's matrices are reset afterwards, on
// the error path too.
void CanvasPlayMetafile(PageCanvas* canvas, const EmfMetafile* metafile, double x, double y,
                        double sx, double sy);

}  // namespace tavex
