// Pages rendered by Poppler (pdftoppm) or MuPDF (mutool) as grey pixels, for tests that check
// where something lands on the displayed page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavex::test {

struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // rows top to bottom, 0 black, 255 white
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Page (from 1) of the file at dpi; with cropBox the area shown is the
// CropBox, as a viewer shows it. An empty image when pdftoppm fails.
GrayImage RenderPage(const std::string& path, int page, int dpi, bool cropBox = true);
// The same page as MuPDF (mutool draw) renders it, beside Poppler's: where
// one reader's tolerance could hide a fault, the two must agree. An empty
// image when mutool fails.
GrayImage RenderPageMuPdf(const std::string& path, int page, int dpi);

// The two readers a stamp is checked in.
enum class Reader { kPoppler, kMuPdf };
inline constexpr Reader kReaders[] = {Reader::kPoppler, Reader::kMuPdf};
const char* ReaderName(Reader reader);
// Every page of the file in colour, as binary PPM bytes in page order: the
// area the reader shows (Poppler's -cropbox, MuPDF's own), at dpi, without
// anti-aliasing; an encrypted file opened with password. Empty when the
// reader fails.
std::vector<std::string> RenderPagesPpm(const std::string& path, Reader reader, int dpi,
                                        const std::string& password = "");

// The smallest pixel rectangle holding every pixel below threshold, with
// right and bottom exclusive; empty when there is none.
struct PixelBox {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool empty = true;
};
PixelBox DarkBox(const GrayImage& image, uint8_t threshold);

}  // namespace tavex::test
