// Helpers of the program's tests: small PDF files, and a worker whose
// services are scripted.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "app/worker/posix_services.h"
#include "app/worker/work_option.h"
#include "app/worker/process_pdf_thread.h"
#include "app/worker/worker_services.h"
#include "support/page_render.h"

namespace vantrel {
class TPDFPaintBox;
}

namespace vantrel::test {

// A valid one-page PDF file written at path.
void WriteSamplePdf(const std::string& path);
// The sample encrypted by qpdf with 128-bit AES (revision 4) and the given passwords.
void WriteEncryptedPdf(const std::string& path, const std::string& userPassword,
                       const std::string& ownerPassword);

class ScriptedPrompter : public PasswordPrompter {
 public:
  // Each answer: the text typed and OK, or Cancel when ok is false.
  struct Answer {
    std::string text;
    bool ok;
  };
  std::deque<Answer> answers;
  std::vector<std::string> prompts;  // the text of each prompt
  std::vector<std::string> shownValues;  // the value shown filled in
  bool PromptPassword(const std::string& caption, const std::string& text,
                      std::string& value) override;
};

class FixedClock : public Clock {
 public:
  std::string DateTimeText() override { return "T"; }
};

// Folders as a map from a path ending in "/" to its entries; any other
// folder does not exist.
class ScriptedLister : public DirectoryLister {
 public:
  std::map<std::string, std::vector<DirectoryEntry>> folders;
  int List(const std::string& folder, std::vector<DirectoryEntry>& entries) override;
};

// A worker on scripted services that records its log lines and the files
// it shows; onLog may act on each line as it comes (press Stop, say).
struct WorkerHarness {
  // With scriptedFolders the walk lists scriptedLister's folders, else the
  // real ones; files, when given, stands in for the system's file calls.
  explicit WorkerHarness(bool scriptedFolders = false, FileOperations* files = nullptr);
  // Runs the worker in this thread.
  void Run() { worker->Execute(); }
  // The log lines that start with prefix.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const;

  InlineSynchronizer synchronizer;
  ScriptedPrompter prompter;
  FixedClock clock;
  ScriptedLister scriptedLister;
  PosixDirectoryLister posixLister;
  std::unique_ptr<TProcessPDFThread> worker;
  std::vector<std::string> log;
  std::vector<std::string> filesShown;
  std::function<void(const std::string&)> onLog;
};

// What the paint box's content stream holds, as the canvas sees it.
std::string CanvasText(TPDFPaintBox& box);

// An OnProcess that changes nothing but asks for the document to be saved.
bool SaveUnchanged(TPDFLibrary&, TPDFDocument&, TWorkOption&, TProcessPDFThread&);

}  // namespace vantrel::test

namespace vantrel::test {

// A picture of width x height pixels, red with a blue top-left quarter,
// so that a render shows where it lies and which way up.
OwnedBitmap MarkedPicture(int width, int height);

// One page as a reader renders it: RGB rows.
struct Render {
  int width = 0;
  int height = 0;
  std::string pixels;
  // Bounding box of the pixels for which the test holds: left, top,
  // right and bottom edges (exclusive), or all -1 when none.
  struct Box {
    int left = -1, top = -1, right = -1, bottom = -1;
    bool operator==(const Box&) const = default;
  };
  template <class Test>
  Box Find(Test&& test) const;
  bool IsRed(int x, int y) const;
  bool IsBlue(int x, int y) const;
  bool IsBlack(int x, int y) const;
};
inline void PrintTo(const Render::Box& box, std::ostream* out) {
  *out << "[" << box.left << " " << box.top << " " << box.right << " " << box.bottom << "]";
}

using tavex::test::Reader;
using tavex::test::ReaderName;
using tavex::test::kReaders;

// Every page of the file, in order, as the reader shows it at dpi (pdftoppm
// over the crop box, or mutool draw), without anti-aliasing; an encrypted
// one opened with the user password.
std::vector<Render> RenderPages(const std::string& path, const std::string& password = "",
                                Reader reader = Reader::kPoppler, int dpi = 72);
// Whether two boxes agree within a pixel on each edge: renderers round
// image edges either way.
bool NearlyEqual(const Render::Box& a, const Render::Box& b);
// Whether the two renders agree everywhere outside the boxes.
bool SameOutside(const Render& a, const Render& b, const std::vector<Render::Box>& inside);

template <class Test>
Render::Box Render::Find(Test&& test) const {
  Box box;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!test(x, y)) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.top < 0) box.top = y;
      if (x + 1 > box.right) box.right = x + 1;
      box.bottom = y + 1;
    }
  }
  return box;
}

}  // namespace vantrel::test
