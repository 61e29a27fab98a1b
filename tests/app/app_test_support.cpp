#include "app_test_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "app/objects/pdf_paint_box.h"
#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace vantrel::test {

void WriteSamplePdf(const std::string& path) {
  tavex::test::WriteFileBytes(
      path, tavex::test::BuildPdf(tavex::test::OnePageDocument("0 0 1 rg 10 10 50 50 re f\n")));
}

void WriteEncryptedPdf(const std::string& path, const std::string& userPassword,
                       const std::string& ownerPassword) {
  // The unencrypted copy is written beside the target and removed by the same shell line after
  // qpdf.
  const std::string plain = path + ".plain";
  WriteSamplePdf(plain);
  int status = 0;
  tavex::test::RunCommand("qpdf --encrypt '" + userPassword + "' '" + ownerPassword +
                              "' 128 --use-aes=y -- '" + plain + "' '" + path + "'; rm -f '" + plain + "'",
                          &status);
  if (status != 0) throw std::runtime_error("qpdf could not encrypt " + path);
}

// The caption and the prefilled value are recorded before an answer is taken, so a test can check
// both even when the queue is empty, which acts as Cancel. The caller's value changes only on OK.
bool ScriptedPrompter::PromptPassword(const std::string& caption, const std::string& text,
                                      std::string& value) {
  prompts.push_back(caption + ": " + text);
  shownValues.push_back(value);
  if (answers.empty()) return false;
  const Answer answer = answers.front();
  answers.pop_front();
  if (answer.ok) value = answer.text;
  return answer.ok;
}

// Lookup is by exact key, so the folder must be asked for with its trailing "/"; an unknown folder
// leaves entries untouched.
int ScriptedLister::List(const std::string& folder, std::vector<DirectoryEntry>& entries) {
  const auto found = folders.find(folder);
  if (found == folders.end()) return ENOENT;
  entries = found->second;
  return 0;
}

WorkerHarness::WorkerHarness(bool scriptedFolders, FileOperations* files) {
  DirectoryLister* lister = scriptedFolders ? static_cast<DirectoryLister*>(&scriptedLister)
                                            : static_cast<DirectoryLister*>(&posixLister);
  // Without a files argument the worker gets the real system file calls.
  worker = std::make_unique<TProcessPDFThread>(WorkerServices{
      &synchronizer, &prompter, &clock, lister, files ? files : &SystemFileOperations()});
  worker->OnMessage = [this](const std::string& line) {
    // The line is logged before onLog runs, so onLog already sees it in log.
    log.push_back(line);
    if (onLog) onLog(line);
  };
  worker->OnFileChange = [this](const std::string& name) { filesShown.push_back(name); };
}

std::vector<std::string> WorkerHarness::LinesStartingWith(const std::string& prefix) const {
  std::vector<std::string> lines;
  for (const std::string& line : log) {
    // rfind at position 0 matches only at the start: a starts-with test.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

std::string CanvasText(TPDFPaintBox& box) {
  tavex::EngineStream* stream = tavex::CanvasGetStream(box.Canvas());
  // Sized from the stream and read from offset 0, whatever position the canvas left it at.
  std::string data(tavex::StreamGetSize(stream), '\0');
  tavex::StreamSeek(stream, 0);
  tavex::StreamRead(stream, data.data(), static_cast<uint32_t>(data.size()));
  return data;
}

bool SaveUnchanged(TPDFLibrary&, TPDFDocument&, TWorkOption&, TProcessPDFThread&) { return true; }

}  // namespace vantrel::test

namespace vantrel::test {

OwnedBitmap MarkedPicture(int width, int height) {
  // A negative height makes the rows top-down, so BitmapRow(y) is row y from the top; bytes are
  // written blue, green, red.
  OwnedBitmap bitmap(BitmapCreate(width, -height, 24));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = BitmapRow(bitmap.get(), y);
    for (int x = 0; x < width; ++x) {
      // Top-left quarter by integer halves: with width 5 only x of 0 and 1 are marked.
      const bool mark = x < width / 2 && y < height / 2;
      row[3 * x] = mark ? 255 : 0;      // blue
      row[3 * x + 1] = 0;               // green
      row[3 * x + 2] = mark ? 0 : 255;  // red
    }
  }
  return bitmap;
}

namespace {

// %n gives the offset just after the maximum value; one more byte skips the single whitespace that
// ends a P6 header. A header that does not parse leaves a 0 by 0 render with no pixels.
Render ParsePpm(const std::string& ppm) {
  Render render;
  int maximum = 0, consumed = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &render.width, &render.height, &maximum,
                  &consumed) == 3) {
    render.pixels = ppm.substr(consumed + 1);
  }
  return render;
}

}  // namespace

std::vector<Render> RenderPages(const std::string& path, const std::string& password,
                                Reader reader, int dpi) {
  std::vector<Render> renders;
  for (const std::string& ppm : tavex::test::RenderPagesPpm(path, reader, dpi, password)) {
    renders.push_back(ParsePpm(ppm));
  }
  return renders;
}

bool NearlyEqual(const Render::Box& a, const Render::Box& b) {
  return std::abs(a.left - b.left) <= 1 && std::abs(a.top - b.top) <= 1 &&
         std::abs(a.right - b.right) <= 1 && std::abs(a.bottom - b.bottom) <= 1;
}

bool SameOutside(const Render& a, const Render& b, const std::vector<Render::Box>& inside) {
  // Different sizes never match; boxes skip pixels with right and bottom exclusive, as
  // Render::Find reports them.
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      bool skipped = false;
      for (const Render::Box& box : inside) {
        skipped |= x >= box.left && x < box.right && y >= box.top && y < box.bottom;
      }
      if (skipped) continue;
      const size_t at = 3 * (static_cast<size_t>(y) * a.width + x);
      if (a.pixels.compare(at, 3, b.pixels, at, 3) != 0) return false;
    }
  }
  return true;
}

bool Render::IsRed(int x, int y) const {
  // Pixels are R, G, B, so p[0] is red.
  const auto* p = reinterpret_cast<const uint8_t*>(pixels.data()) + 3 * (y * width + x);
  return p[0] > 200 && p[1] < 60 && p[2] < 60;
}

bool Render::IsBlue(int x, int y) const {
  const auto* p = reinterpret_cast<const uint8_t*>(pixels.data()) + 3 * (y * width + x);
  return p[0] < 60 && p[1] < 60 && p[2] > 200;
}

bool Render::IsBlack(int x, int y) const {
  const auto* p = reinterpret_cast<const uint8_t*>(pixels.data()) + 3 * (y * width + x);
  return p[0] < 60 && p[1] < 60 && p[2] < 60;
}

}  // namespace vantrel::test
