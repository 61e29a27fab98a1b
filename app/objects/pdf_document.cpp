/*
 * Wraps one engine document. Loading, clearing and closing release the cached pages before the
 * handle changes, and ResetSettings restores the page-count cache and canvas defaults whenever a
 * document is made or opened. Saving closes every page's canvases before the engine writes.
 */
#include "app/objects/pdf_document.h"

#include "app/objects/pdf_image.h"
#include "app/objects/pdf_exception.h"
#include "app/objects/pdf_library.h"
#include "app/objects/pdf_page.h"
#include "engine/core/document/page_list.h"
#include "engine/core/save/save.h"
#include "engine/core/security/document_security.h"

namespace vantrel {

TPDFDocument::TPDFDocument(TPDFLibrary& library) : library_(library) {
  document_ = tavex::DocNew(library_.Context());
  ResetSettings();
}

TPDFDocument::~TPDFDocument() {
  try {
    Clear();
  } catch (...) {
    // Releasing never fails in a way the owner could act on; a destructor
    // must not throw.
  }
}

void TPDFDocument::ResetSettings() {
  // -1 marks the page count as not yet asked, so the next GetPageCount queries the document just
  // made or loaded.
  pageCount_ = -1;
  Compress = true;
  Resolution = 72;
}

void TPDFDocument::LoadFromFile(const std::string& fileName) {
  Clear();
  // Clear has already set the handle to null, so an open that raises leaves no handle pointing at
  // the freed document.
  document_ = tavex::DocOpenFile(library_.Context(), fileName.c_str());
  ResetSettings();
}

void TPDFDocument::LoadFromDescriptor(int descriptor) {
  Clear();
  document_ = tavex::DocOpenDescriptor(library_.Context(), descriptor);
  ResetSettings();
}

bool TPDFDocument::IsEncrypted() { return tavex::DocIsEncrypted(document_) != 0; }

bool TPDFDocument::CheckPassword(const std::string& password) {
  return tavex::DocCheckTypedPassword(document_, password.c_str()) != 0;
}

int TPDFDocument::GetPageCount() {
  if (pageCount_ < 0) pageCount_ = static_cast<int>(tavex::DocGetPageCount(document_));
  return pageCount_;
}

void TPDFDocument::ParseAllObjects() { tavex::DocParseAllObjects(document_); }

TPDFPage* TPDFDocument::GetPage(int index) {
  if (index < 0 || index >= GetPageCount()) throw EPDFException(kOutOfBound);
  // Slots are made on demand: GetPage(3) on an empty cache grows it to four slots and fills only
  // the fourth. The others stay null until asked for.
  if (static_cast<size_t>(index) >= pages_.size()) pages_.resize(index + 1);
  if (!pages_[index]) pages_[index] = std::make_unique<TPDFPage>(*this, index);
  return pages_[index].get();
}

int TPDFDocument::AppendImage(const TPDFImage& image, uint8_t compression) {
  // The mask keeps the low seven bits, so 0x81 passes compression 1.
  return static_cast<int>(tavex::DocAppendImage(
      image.Handle(), document_, static_cast<tavex::ImageCompression>(compression & 0x7F)));
}

void TPDFDocument::SaveToFile(const std::string& fileName) {
  CloseAllPaintBoxes();
  tavex::DocSaveToFile(document_, fileName.c_str());
}

void TPDFDocument::SaveToDescriptor(int descriptor) {
  CloseAllPaintBoxes();
  tavex::DocSaveToDescriptor(document_, descriptor);
}

void TPDFDocument::CloseAllPaintBoxes() {
  // Null slots are pages never asked for, so they have no canvases to close.
  for (const std::unique_ptr<TPDFPage>& page : pages_) {
    if (page) page->ClosePaintBoxes();
  }
}

void TPDFDocument::Clear() {
  // Pages go first: no canvas may be closed on a released document.
  pages_.clear();
  // The handle is cleared before the engine can raise, so a document whose
  // next load fails is never freed twice.
  tavex::EngineDocument* document = document_;
  document_ = nullptr;
  tavex::DocFree(document);
}

void TPDFDocument::Close() {
  Clear();
  // The new empty document keeps Handle usable for later calls once the source file is released.
  document_ = tavex::DocNew(library_.Context());
  ResetSettings();
}

}  // namespace vantrel
