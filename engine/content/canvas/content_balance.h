// How existing page content stands at its end, and the padding that keeps
// such content from reaching what is drawn around it.
// Readers take a "Q" without a pending "q" differently: Poppler stops
// drawing there, MuPDF ignores it; wrapped in "q" ... "Q", the same content
// restores the wrapper's state instead, and the wrapper's own "Q" becomes
// the unmatched one. Content that ends inside a string, an array, a
// dictionary or an inline image takes in whatever follows it; a text
// object, a compatibility section or marked content (optional content
// switched off included) left open reaches it too. A number run into
// letters ("1q", "0 0re") is one unknown word to MuPDF, while Poppler reads
// the number and then runs the rest as an operator.
#pragma once

#include <cstdint>

#include "engine/content/canvas/canvas.h"

namespace tavex {

struct ContentBalance {
  uint32_t unmatchedRestores;  // "Q" met while no "q" of the content was open
  uint32_t openSaves;          // "q" still open at the end
  // What is open at the end, innermost first: a string's parentheses or a
  // hexadecimal string, arrays and dictionaries, inline image data, a text
  // object, compatibility sections and marked-content sequences.
  uint32_t openParentheses;
  bool openHexString;
  uint32_t openContainers;
  uint64_t dictionaryLevels;  // bit n: open container n, from the outermost, is a dictionary
  uint64_t awaitedValues;     // bit n: that dictionary holds a key still without its value
  bool openInlineImage;
  uint64_t missingImageBytes;  // of the open inline image's data
  // The content ends anywhere inside an inline image, its dictionary or
  // data, whether or not the closing can end it.
  bool endsInInlineImage;
  bool openText;
  uint32_t openCompatibility;
  uint32_t openMarkedContent;
  // No text written after the content closes all it leaves open for every
  // reader: an inline image's dictionary or data of unknown size, or
  // containers nested too deep to tell apart.
  bool unclosable;
  // A reader stops drawing inside the content, so nothing after it in the
  // same content stream shows: Poppler at an operator given fewer operands
  // than it takes, MuPDF at its hundredth error (a keyword that is no
  // operator, a stray delimiter, a number run into letters) outside
  // compatibility sections.
  bool readerStops;
  // Poppler runs an operator of a number run into letters that saves,
  // restores, opens or closes what the balance counts, where MuPDF reads
  // one unknown word: the two readers' balances differ, and no padding
  // suits both.
  bool readersDiffer;
};

// Reads content-stream bytes as a reader tokenises them, in one pass:
// operators inside strings, comments, names, arrays, dictionaries and the
// data of inline images (BI ... ID ... EI) do not run. A key's value in a
// dictionary is taken as Poppler takes it, so ">>" right after a key is
// the value and the dictionary goes on.
ContentBalance ContentGetBalance(const uint8_t* data, uint32_t size);

// The balance of the canvas's data from start to its end.
ContentBalance CanvasGetContentBalance(const PageCanvas* canvas, uint32_t start);

// The canvas's data from start to its end is old content of that balance:
// as many "q" lines go in at start as it has unmatched "Q".
void CanvasSaveAheadOfContent(PageCanvas* canvas, uint32_t start,
                              const ContentBalance& balance);
// After the old content, at the end of the canvas's data, what it leaves
// open is closed and one "Q" line follows for each "q" it leaves open.
void CanvasCloseAfterContent(PageCanvas* canvas, const ContentBalance& balance);

// The canvas's data from start to its end is old content: padded on both
// sides (the two functions above), so that it neither restores a state
// saved before start nor leaves anything open after it. The canvas stays
// positioned at the end of its data.
void CanvasPadContent(PageCanvas* canvas, uint32_t start, const ContentBalance& balance);
// Reads the balance and pads. Returns the balance, whose unclosable,
// readerStops and readersDiffer tell whether what follows in the same
// stream may still be lost or drawn otherwise.
ContentBalance CanvasBalanceContent(PageCanvas* canvas, uint32_t start);

}  // namespace tavex
