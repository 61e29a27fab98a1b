#include "support/page_render.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "support/engine_fixture.h"
#include "support/pdf_builder.h"

namespace tavex::test {

namespace {

// A binary grey PGM as pdftoppm and mutool write it; empty when it is not one.
GrayImage ReadPgm(const std::string& bytes) {
  GrayImage image;
  std::istringstream header(bytes);
  std::string magic;
  int maximum = 0;
  header >> magic >> image.width >> image.height >> maximum;
  if (magic != "P5" || maximum != 255 || image.width <= 0 || image.height <= 0) return {};
  const size_t start = static_cast<size_t>(header.tellg()) + 1;  // one blank after 255
  const size_t size = static_cast<size_t>(image.width) * image.height;
  if (bytes.size() < start + size) return {};
  image.pixels.assign(bytes.begin() + start, bytes.begin() + start + size);
  return image;
}

}  // namespace

GrayImage RenderPage(const std::string& path, int page, int dpi, bool cropBox) {
  ScratchDir scratch;
  const std::string prefix = scratch.File("page");
  const std::string number = std::to_string(page);
  RunCommand("pdftoppm -gray -singlefile -f " + number + " -l " + number + " -r " +
             std::to_string(dpi) + (cropBox ? " -cropbox '" : " '") + path + "' '" + prefix +
             "' 2>/dev/null");
  return ReadPgm(ReadFileBytes(prefix + ".pgm"));
}

GrayImage RenderPageMuPdf(const std::string& path, int page, int dpi) {
  ScratchDir scratch;
  const std::string out = scratch.File("page.pgm");
  RunCommand("mutool draw -q -r " + std::to_string(dpi) + " -c gray -o '" + out + "' '" + path +
             "' " + std::to_string(page) + " 2>/dev/null");
  return ReadPgm(ReadFileBytes(out));
}

const char* ReaderName(Reader reader) {
  return reader == Reader::kPoppler ? "Poppler" : "MuPDF";
}

std::vector<std::string> RenderPagesPpm(const std::string& path, Reader reader, int dpi,
                                        const std::string& password) {
  ScratchDir scratch;
  const std::string resolution = std::to_string(dpi);
  if (reader == Reader::kPoppler) {
    RunCommand("pdftoppm -r " + resolution + " -cropbox -aa no -aaVector no -upw '" + password +
               "' '" + path + "' '" + scratch.File("page") + "' 2>/dev/null");
  } else {
    RunCommand("mutool draw -q -A 0 -r " + resolution + " -c rgb -p '" + password + "' -o '" +
               scratch.File("page%05d.ppm") + "' '" + path + "' 2>/dev/null");
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    files.push_back(entry.path().string());
  }
  // Both pad the page numbers to one width, so names sort in page order.
  std::sort(files.begin(), files.end());
  std::vector<std::string> pages;
  for (const std::string& file : files) pages.push_back(ReadFileBytes(file));
  return pages;
}

PixelBox DarkBox(const GrayImage& image, uint8_t threshold) {
  PixelBox box;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) >= threshold) continue;
      if (box.empty) {
        box = PixelBox{x, y, x + 1, y + 1, false};
      } else {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
  }
  return box;
}

}  // namespace tavex::test
