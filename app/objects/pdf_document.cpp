#include "app/objects/pdf_document.h"

#include "app/objects/pdf_library.h"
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
  pageCount_ = -1;
  Compress = true;
  Resolution = 72;
}

void TPDFDocument::LoadFromFile(const std::string& fileName) {
  Clear();
  document_ = tavex::DocOpenFile(library_.Context(), fileName.c_str());
  ResetSettings();
}

bool TPDFDocument::IsEncrypted() { return tavex::DocIsEncrypted(document_) != 0; }

bool TPDFDocument::CheckPassword(const std::string& password) {
  return tavex::DocCheckPassword(document_, password.c_str()) != 0;
}

int TPDFDocument::GetPageCount() {
  if (pageCount_ < 0) pageCount_ = static_cast<int>(tavex::DocGetPageCount(document_));
  return pageCount_;
}

void TPDFDocument::SaveToFile(const std::string& fileName) {
  tavex::DocSaveToFile(document_, fileName.c_str());
}

void TPDFDocument::Clear() {
  // The handle is cleared before the engine can raise, so a document whose
  // next load fails is never freed twice.
  tavex::EngineDocument* document = document_;
  document_ = nullptr;
  tavex::DocFree(document);
}

void TPDFDocument::Close() {
  Clear();
  document_ = tavex::DocNew(library_.Context());
  ResetSettings();
}

}  // namespace vantrel
