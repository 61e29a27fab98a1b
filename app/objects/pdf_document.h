// One PDF document of the object layer: owns the EngineDocument and the page
// objects made on it, and forwards to the engine's document operations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/document/document.h"

namespace vantrel {

class TPDFImage;
class TPDFLibrary;
class TPDFPage;

class TPDFDocument {
 public:
  // A new empty engine document on the library, which must outlive it.
  explicit TPDFDocument(TPDFLibrary& library);
  // Releases pages, paint boxes and the engine document; never raises.
  ~TPDFDocument();
  TPDFDocument(const TPDFDocument&) = delete;
  TPDFDocument& operator=(const TPDFDocument&) = delete;

  // Clears, then opens the file; engine errors arrive as EPDFException.
  void LoadFromFile(const std::string& fileName);
  // The same from a file the caller opened for reading and keeps open:
  // the engine reads it whole at once and never again.
  void LoadFromDescriptor(int descriptor);
  bool IsEncrypted();
  // True when the password opens the document as user or owner. Passwords
  // come as the window takes them, in UTF-8; the PDFDocEncoding form is
  // tried too.
  bool CheckPassword(const std::string& password);
  // Asked from the engine once, then cached.
  int GetPageCount();
  // Parses every object of the file once, streams without decoding their
  // data; the first that does not parse raises the engine's error. After
  // the password check on an encrypted file.
  void ParseAllObjects();
  // The cached page object for a 0-based index; "Out of bound." outside
  // the document's pages.
  TPDFPage* GetPage(int index);
  // Adds the picture as an image object of the document (compression: an
  // ImageCompression in the low seven bits) and returns the image index a
  // canvas draws it by. The TPDFImage may be released at once.
  int AppendImage(const TPDFImage& image, uint8_t compression);
  // Closes every open canvas first, so the saved content is complete.
  void SaveToFile(const std::string& fileName);
  // The same into a file the caller created and keeps open (the engine
  // writes through a duplicate of the descriptor).
  void SaveToDescriptor(int descriptor);
  void CloseAllPaintBoxes();
  // Releases the pages (closing their canvases), then the engine document.
  void Clear();
  // Clear, then a new empty engine document: releases the source file.
  void Close();

  tavex::EngineDocument* Handle() const { return document_; }
  TPDFLibrary& Library() const { return library_; }

  // Flate-compress content streams when their canvas closes.
  bool Compress = true;
  // Dots per inch of every canvas opened on a page; 72 makes canvas units
  // points.
  int Resolution = 72;

 private:
  void ResetSettings();

  std::vector<std::unique_ptr<TPDFPage>> pages_;
  int pageCount_ = -1;
  tavex::EngineDocument* document_ = nullptr;
  TPDFLibrary& library_;
};

}  // namespace vantrel
