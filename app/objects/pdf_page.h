// One page of a TPDFDocument: caches the page's content-stream count and
// owns one paint box per content stream, made on first use.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/base/writers.h"
#include "engine/core/document/document.h"

namespace vantrel {

class TPDFDocument;
class TPDFPaintBox;

class TPDFPage {
 public:
  // Made only by TPDFDocument::GetPage.
  TPDFPage(TPDFDocument& document, int index);
  // Releases the paint boxes (closing their canvases); never raises.
  ~TPDFPage();
  TPDFPage(const TPDFPage&) = delete;
  TPDFPage& operator=(const TPDFPage&) = delete;

  int Index() const { return index_; }
  TPDFDocument& Document() const { return document_; }
  tavex::EngineDocument* GetDocHandle() const;

  // Asked from the engine once, then cached.
  int GetContentCount();
  // Appends an empty content stream; returns its index.
  int AddContent();
  // The paint box on a content stream: index 0 on a page without content
  // opens a canvas on a new stream; any other index outside the streams
  // raises "Out of bound.".
  TPDFPaintBox* GetPaintBox(int index);
  // The paint box of the last content stream.
  TPDFPaintBox* GetCanvas();
  // Closes the stream's paint box and removes the stream from the page;
  // the later streams move down by one.
  void DeleteContent(int index);
  // Closes every paint box of the page.
  void ClosePaintBoxes();
  // The page box by kind (0 MediaBox, 1 CropBox, 2 BleedBox, 3 TrimBox,
  // 4 ArtBox) with the engine's fallbacks: left, bottom, right, top.
  tavex::Rect GetBox(uint8_t kind);
  // The same box as a reader clips it to the area it shows, normalised
  // (PageGetClippedBox).
  tavex::Rect GetClippedBox(uint8_t kind);
  // Points per user-space unit: the page's UserUnit when it is sane, else 1.
  double GetUserUnit();

 private:
  friend class TPDFPaintBox;
  // Hands over ownership of the paint box and clears its slots.
  std::unique_ptr<TPDFPaintBox> Detach(TPDFPaintBox* box);
  void CheckContentIndex(int index);

  TPDFDocument& document_;
  int index_;
  std::vector<std::unique_ptr<TPDFPaintBox>> paintBoxes_;
  int contentCount_ = -1;
};

}  // namespace vantrel
