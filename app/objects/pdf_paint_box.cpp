/*
 * A paint box owns one engine canvas and closes it once. This happens through Release, through its
 * page's ClosePaintBoxes or DeleteContent, or in its destructor.
 */
#include "app/objects/pdf_paint_box.h"

#include <memory>

#include "app/objects/pdf_document.h"
#include "app/objects/pdf_page.h"

namespace vantrel {

TPDFPaintBox::TPDFPaintBox(TPDFPage* page, tavex::PageCanvas* canvas)
    : page_(page), canvas_(canvas) {}

TPDFPaintBox::~TPDFPaintBox() {
  try {
    Close();
  } catch (...) {
    // The canvas record is freed on the engine's error path too; a
    // destructor must not throw.
  }
}

void TPDFPaintBox::Release() {
  // The box is taken back from the page first, so the page's slot cannot destroy it a second time.
  // A box no page holds takes ownership of itself, and self deletes it on return.
  std::unique_ptr<TPDFPaintBox> self = page_ ? page_->Detach(this) : nullptr;
  if (!self) self.reset(this);
  self->Close();
}

void TPDFPaintBox::Close() {
  tavex::PageCanvas* canvas = canvas_;
  if (!canvas) return;
  // Cleared before the engine call, so a close that raises is not repeated by the destructor, and
  // later Close calls return at once.
  canvas_ = nullptr;
  const bool compress = page_ ? page_->Document().Compress : true;
  tavex::CanvasClose(canvas, compress ? 1 : 0);
}

double TPDFPaintBox::GetHeight() { return tavex::CanvasGetHeight(canvas_); }

void TPDFPaintBox::ShowImage(int index, double x, double y, double width, double height,
                             double angle) {
  tavex::CanvasShowImage(canvas_, static_cast<uint32_t>(index), x, y, width, height, angle);
}

void TPDFPaintBox::GStateSave() { tavex::CanvasSaveState(canvas_); }

void TPDFPaintBox::GStateRestore() { tavex::CanvasRestoreState(canvas_); }

void TPDFPaintBox::AppendLine(const std::string& text) {
  tavex::CanvasAppendLine(canvas_, text.c_str());
}

void TPDFPaintBox::CanvasToUser(double& x, double& y) {
  tavex::CanvasTransformPoint(canvas_, x, y);
}

void TPDFPaintBox::UserToCanvas(double& x, double& y) {
  tavex::CanvasInverseTransformPoint(canvas_, x, y);
}

}  // namespace vantrel
