#include "font_test_support.h"

#include <sstream>

#include "engine/core/base/owned.h"
#include "support/pdf_builder.h"

namespace tavex::test {

std::string FontOracle(const std::string& arguments) {
  std::string out = RunCommand(std::string("/usr/bin/python3 ") + VANTREL_SOURCE_DIR +
                               "/tests/content/fonts/font_oracle.py " + arguments + " 2>&1");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TrueTypeFont* LoadFontBytes(EngineContext* context, const std::string& bytes, uint32_t face) {
  Owned<EngineStream> stream{
      StreamOpenBuffer(context, bytes.data(), static_cast<uint32_t>(bytes.size()))};
  return TrueTypeFontLoadStream(context, stream.get(), face);
}

std::string StreamBytes(EngineStream* stream) {
  return std::string(reinterpret_cast<const char*>(StreamGetBuffer(stream)), StreamGetSize(stream));
}

GrayImage RenderPageMuPdf(const std::string& path, int page, int dpi) {
  ScratchDir scratch;
  const std::string out = scratch.File("page.pgm");
  RunCommand("mutool draw -q -r " + std::to_string(dpi) + " -c gray -o '" + out + "' '" + path +
             "' " + std::to_string(page) + " 2>/dev/null");
  const std::string bytes = ReadFileBytes(out);
  GrayImage image;
  std::istringstream header(bytes);
  std::string magic;
  int maximum = 0;
  header >> magic >> image.width >> image.height >> maximum;
  if (magic != "P5" || maximum != 255 || image.width <= 0 || image.height <= 0) return {};
  const size_t start = static_cast<size_t>(header.tellg()) + 1;
  const size_t size = static_cast<size_t>(image.width) * image.height;
  if (bytes.size() < start + size) return {};
  image.pixels.assign(bytes.begin() + start, bytes.begin() + start + size);
  return image;
}

}  // namespace tavex::test

// fontconfig 2.14 keeps a block of its configuration parse unreachable for
// the life of the process; that is the library's, not the engine's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
