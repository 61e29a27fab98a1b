/*
 * Counts a page's content streams on first need and keeps paintBoxes_ sized to that count, one
 * slot per stream, each filled on first GetPaintBox. Adding, opening and deleting streams adjust
 * the count and the slots together, so slot n stays matched to the engine's stream n.
 */
#include "app/objects/pdf_page.h"

#include "app/objects/pdf_document.h"
#include "app/objects/pdf_exception.h"
#include "app/objects/pdf_paint_box.h"
#include "engine/content/canvas/page_canvas.h"
#include "engine/core/document/pages.h"

namespace vantrel {

TPDFPage::TPDFPage(TPDFDocument& document, int index) : document_(document), index_(index) {}

// Each paint box's own destructor closes its canvas without raising.
TPDFPage::~TPDFPage() = default;

tavex::EngineDocument* TPDFPage::GetDocHandle() const { return document_.Handle(); }

int TPDFPage::GetContentCount() {
  if (contentCount_ < 0) {
    contentCount_ = static_cast<int>(tavex::PageGetContentCount(GetDocHandle(), index_));
    // Sizing the slots here means an index that passes the count check is also a valid slot index.
    paintBoxes_.resize(contentCount_);
  }
  return contentCount_;
}

int TPDFPage::AddContent() {
  // Fills the cache first. Without this, -1 + 1 would record zero streams on a page that has some;
  // with it, a page with 2 streams goes to 3.
  GetContentCount();
  const int added = static_cast<int>(tavex::PageAppendContent(GetDocHandle(), index_));
  ++contentCount_;
  paintBoxes_.resize(contentCount_);
  return added;
}

void TPDFPage::CheckContentIndex(int index) {
  if (index < 0 || index >= GetContentCount()) throw EPDFException(kOutOfBound);
}

TPDFPaintBox* TPDFPage::GetPaintBox(int index) {
  const uint32_t resolution = static_cast<uint32_t>(document_.Resolution);
  if (index == 0 && GetContentCount() == 0) {
    // The canvas opener appends the page's first content stream.
    tavex::PageCanvas* canvas = tavex::PageOpenCanvas(GetDocHandle(), index_, resolution);
    // Set directly instead of asking again, since the opener has just added the page's first
    // stream.
    contentCount_ = 1;
    paintBoxes_.resize(1);
    paintBoxes_[0] = std::make_unique<TPDFPaintBox>(this, canvas);
    return paintBoxes_[0].get();
  }
  CheckContentIndex(index);
  if (!paintBoxes_[index]) {
    tavex::PageCanvas* canvas =
        tavex::PageOpenContentCanvas(GetDocHandle(), index_, index, resolution);
    paintBoxes_[index] = std::make_unique<TPDFPaintBox>(this, canvas);
  }
  return paintBoxes_[index].get();
}

TPDFPaintBox* TPDFPage::GetCanvas() {
  const int count = GetContentCount();
  // With three streams this is box 2. On a page without content, index 0 takes the path that opens
  // a new stream.
  return GetPaintBox(count > 0 ? count - 1 : 0);
}

void TPDFPage::DeleteContent(int index) {
  CheckContentIndex(index);
  // The box leaves its slot before closing, so the slot is empty even if Close raises. The box is
  // destroyed at the end of this statement.
  if (std::unique_ptr<TPDFPaintBox> box = std::move(paintBoxes_[index])) box->Close();
  tavex::PageRemoveContent(GetDocHandle(), index_, index);
  // Erasing shifts later boxes down as the stream indices do: deleting 1 of 3 puts the old box 2
  // in slot 1.
  paintBoxes_.erase(paintBoxes_.begin() + index);
  --contentCount_;
}

void TPDFPage::ClosePaintBoxes() {
  for (std::unique_ptr<TPDFPaintBox>& slot : paintBoxes_) {
    if (std::unique_ptr<TPDFPaintBox> box = std::move(slot)) box->Close();
  }
}

tavex::Rect TPDFPage::GetBox(uint8_t kind) {
  return tavex::PageGetBox(GetDocHandle(), index_, kind);
}

tavex::Rect TPDFPage::GetClippedBox(uint8_t kind) {
  return tavex::PageGetClippedBox(GetDocHandle(), index_, kind);
}

double TPDFPage::GetUserUnit() { return tavex::PageGetUserUnit(GetDocHandle(), index_); }

std::unique_ptr<TPDFPaintBox> TPDFPage::Detach(TPDFPaintBox* box) {
  std::unique_ptr<TPDFPaintBox> owner;
  for (std::unique_ptr<TPDFPaintBox>& slot : paintBoxes_) {
    // Every slot is checked. The matching slot is left empty, so the page will not destroy the box
    // again.
    if (slot.get() == box) owner = std::move(slot);
  }
  return owner;
}

}  // namespace vantrel
