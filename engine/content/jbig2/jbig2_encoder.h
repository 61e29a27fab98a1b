// Inside the JBIG2 encoder: the page analysis (components, symbols,
// matching) and what the segment writer reads from it.
#pragma once

#include <cstdint>

#include "engine/core/base/context.h"
#include "engine/core/base/stream.h"

namespace tavex {

// A 1-bit picture owned by the encoder: rows from the top, rowBytes each,
// leftmost pixel in the most significant bit, 0 black. Bits past the width
// are kept white (1), so whole bytes can be compared and XORed.
struct Jbig2Bitmap {
  uint32_t width;
  uint32_t height;
  uint32_t rowBytes;
  uint8_t* pixels;
};

// Inclusive pixel box of a component.
struct Jbig2Box {
  uint32_t left;
  uint32_t top;
  uint32_t right;
  uint32_t bottom;
};

// One component placed on the page: its top-left corner and its symbol.
struct Jbig2Instance {
  uint32_t x;
  uint32_t y;
  uint32_t symbolIndex;
};

struct Jbig2Symbol {
  Jbig2Bitmap* bitmap;  // owned
  uint32_t width;
  uint32_t height;
  uint32_t blackCount;  // black pixels of the bitmap
  uint32_t frequency;   // instances that use the symbol
  uint32_t code;        // symbol ID code, set by the writer
  uint8_t codeLength;
  uint32_t nextSameKey;  // next symbol of the same match key plus one, 0 at the end
};

// Symbols that may stand for each other share a key: their size, and for
// shapes that must match exactly also their pixels. A slot chains them in
// creation order (head and tail hold a symbol index plus one; 0 is empty),
// at most kJbig2MaxSymbolsPerKey of them.
struct Jbig2KeySlot {
  uint64_t key;
  uint32_t head;
  uint32_t tail;
  uint32_t length;
};

struct Jbig2Encoder {
  EngineContext* context;
  uint32_t componentCount;
  Jbig2Instance* instances;
  uint32_t instanceCount;
  uint32_t instanceCapacity;
  Jbig2Symbol* symbols;
  uint32_t symbolCount;
  uint32_t symbolCapacity;
  Jbig2KeySlot* keySlots;
  uint32_t keySlotCount;  // a power of two, or 0 before the first symbol
  uint32_t keysUsed;
  uint32_t tallestSymbol;
  uint32_t pageWidth;
  uint32_t pageHeight;
};

Jbig2Bitmap* Jbig2BitmapNew(EngineContext* context, uint32_t width, uint32_t height);
void Jbig2BitmapFree(EngineContext* context, Jbig2Bitmap* bitmap);
uint8_t* Jbig2BitmapRow(const Jbig2Bitmap* bitmap, uint32_t y);
// 1 for a black pixel inside the bitmap; positions outside (negative ones
// included) read as white.
int Jbig2PixelIsBlack(const Jbig2Bitmap* bitmap, int64_t x, int64_t y);
// Blackens the destination wherever the source rectangle is black.
void Jbig2BlitAnd(const Jbig2Bitmap* source, Jbig2Bitmap* destination, uint32_t sourceX,
                  uint32_t sourceY, uint32_t destinationX, uint32_t destinationY, uint32_t width,
                  uint32_t height);
void Jbig2EraseRect(Jbig2Bitmap* bitmap, const Jbig2Box& box);
uint32_t Jbig2CountBlack(const Jbig2Bitmap* bitmap);

// The encoder's working copy of a caller's picture.
Jbig2Bitmap* Jbig2PageFromRows(EngineContext* context, uint32_t width, uint32_t height,
                               uint32_t rowBytes, const uint8_t* rows);

Jbig2Encoder* Jbig2EncoderNew(EngineContext* context);
void Jbig2EncoderFree(Jbig2Encoder* encoder);
// Cuts the working picture into components and symbols, the symbols in
// order of width at the end; the picture is white afterwards.
void Jbig2AnalysePage(Jbig2Encoder* encoder, Jbig2Bitmap* page);

// The first black pixel at or after (x, y) in row order; false when none is
// left.
bool Jbig2FindNextPixel(const Jbig2Bitmap* page, uint32_t& x, uint32_t& y);
// Box of the component holding the black pixel (x, y), the first one of the
// picture in row order.
Jbig2Box Jbig2TraceComponent(const Jbig2Bitmap* page, uint32_t x, uint32_t y);
void Jbig2AddComponent(Jbig2Encoder* encoder, Jbig2Bitmap* page, const Jbig2Box& box);
// Puts the symbols in order of width (equal widths keep their order) and
// renumbers the instances, so that every width delta within a height class
// is 0 or more: the width table without negative values is the one every
// common reader decodes (Poppler's copy of the one with negative values
// cannot code widths from 75 on).
void Jbig2OrderSymbolsByWidth(Jbig2Encoder* encoder);
// Index of the earlier symbol that may stand for the candidate, or -1.
int64_t Jbig2MatchSymbol(const Jbig2Encoder* encoder, const Jbig2Bitmap* candidate,
                         uint32_t candidateBlack);
// Whether the disagreement at (x, y) of a difference map (1 bits disagree)
// has threshold or more disagreeing pixels in its 3 x 3 square.
bool Jbig2DenseDifference(const uint8_t* difference, uint32_t width, uint32_t height,
                          uint32_t rowBytes, uint32_t x, uint32_t y, uint32_t threshold);

// Writes the page information, symbol dictionary and text region segments.
void Jbig2WriteSegments(Jbig2Encoder* encoder, EngineStream* output);

}  // namespace tavex
