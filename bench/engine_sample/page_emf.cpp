// The sample document's metafile pages: a metafile of its own with shapes,
// a picture and text, then each enhanced metafile given, each played into a
// framed box that it fills keeping its proportions.
//
//   --emf FILE   a Windows enhanced metafile (repeatable)
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/engine_sample/sample.h"
#include "engine/content/canvas/page_canvas.h"
#include "engine/content/canvas/paths.h"
#include "engine/content/emf/emf.h"
#include "engine/core/document/page_list.h"
#include "tests/content/emf/emf_builder.h"

namespace sample {
namespace {

using namespace tavex;

// US Letter in points. With 36-point margins the framed box is 540 x 720.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kMargin = 36;

// A 200 x 200 unit metafile: a framed gradient picture, an ellipse, and
// text in two fonts, one line with its own advances and one turned.
std::vector<uint8_t> OwnMetafile() {
  // 48 x 48 pixels of three bytes each. Red rises with x and green with y (pixel 47 reaches 249),
  // while blue follows a sine of x + y around 127.
  constexpr int32_t kSide = 48;
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      rgb.push_back(static_cast<uint8_t>(x * 255 / kSide));
      rgb.push_back(static_cast<uint8_t>(y * 255 / kSide));
      rgb.push_back(static_cast<uint8_t>(127 + 127 * std::sin((x + y) / 6.0)));
    }
  }
  tavex::test::EmfBuilder builder(4);
  std::vector<uint8_t> bytes = builder.Record(18, {1})  // transparent text background
                                   .Record(22, {24})    // baseline alignment
                                   .StretchDiBits(10, 10, 90, 90, kSide, kSide, rgb)
                                   .Record(38, {1, 0, 2, 0, 0x00204080})
                                   .Record(37, {1})
                                   .Record(37, {0x80000005})  // the null brush: a frame only
                                   .Record(43, {10, 10, 100, 100})
                                   .Record(39, {2, 0, 0x0060C0F0, 0})
                                   .Record(37, {2})
                                   .Record(42, {120, 20, 190, 90})
                                   .Font(3, -14, "Liberation Sans")
                                   .Record(37, {3})
                                   .Record(24, {0x00800000})
                                   .TextOut(10, 125, "Metafile text")
                                   .Font(3, -11, "Liberation Serif")
                                   .Record(37, {3})
                                   .Record(24, {0x00006000})
                                   .TextOut(10, 150, "with advances", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9})
                                   .Font(3, -11, "Liberation Sans", 300)
                                   .Record(37, {3})
                                   .TextOut(120, 190, "turned 30")
                                   .Finish();
  // The header's bounds: 0, 0 to 199, 199.
  const int32_t bounds[4] = {0, 0, 199, 199};
  // Overwrites bytes 8 to 23 of the finished metafile with four native-order 32-bit values. The
  // header then reports 0, 0 to 199, 199, whatever the builder wrote there.
  std::memcpy(bytes.data() + 8, bounds, sizeof bounds);
  return bytes;
}

// Each call appends a page of its own. The grey frame is stroked first, and the metafile is then
// placed at the margin corner.
void PlayInBox(EngineDocument* document, const EmfMetafile* metafile) {
  PageCanvas* canvas = PageOpenCanvas(document, DocAppendPage(document, kPageWidth, kPageHeight), 72);
  EngineFinally(
      document->context,
      [&] {
        const double boxWidth = kPageWidth - 2 * kMargin, boxHeight = kPageHeight - 2 * kMargin;
        CanvasSetStrokeColor(canvas, ColorFromGray(0.6));
        // The frame spans the full box from the margin corner, which is the same origin the
        // metafile is played at.
        CanvasRectangle(canvas, kMargin, kMargin, kMargin + boxWidth, kMargin + boxHeight);
        CanvasStroke(canvas);
        int32_t width, height;
        EmfGetSize(metafile, width, height);
        // Taking the smaller ratio keeps the proportions, and std::max stops a zero or negative
        // size from dividing. For example, a 200 x 200 metafile gets min(540/200, 720/200) = 2.7
        // and fills the box's width.
        const double scale = std::min(boxWidth / std::max(width, 1), boxHeight / std::max(height, 1));
        CanvasPlayMetafile(canvas, metafile, kMargin, kMargin, scale, scale);
      },
      [&] { CanvasClose(canvas, 1); });
}

// PlayBytes and PlayFile differ only in where the metafile comes from. Each passes EmfFree as the
// closing step after its page is drawn.
void PlayBytes(EngineDocument* document, const std::vector<uint8_t>& bytes) {
  EngineContext* context = document->context;
  EmfMetafile* metafile = EmfOpenBytes(context, bytes.data(), bytes.size());
  EngineFinally(context, [&] { PlayInBox(document, metafile); }, [&] { EmfFree(context, metafile); });
}

void PlayFile(EngineDocument* document, const std::string& path) {
  EngineContext* context = document->context;
  EmfMetafile* metafile = EmfOpenFile(context, path.c_str());
  EngineFinally(context, [&] { PlayInBox(document, metafile); }, [&] { EmfFree(context, metafile); });
}

// The built-in metafile page always comes first. After it comes one page per --emf value, in the
// order given.
void MakeEmfPages(EngineDocument* document, const SampleOptions& options) {
  PlayBytes(document, OwnMetafile());
  const auto files = options.find("emf");
  if (files == options.end()) return;
  for (const std::string& path : files->second) PlayFile(document, path);
}

// Order 60 puts these pages after images (30) and before form fields (70). Its only option is the
// repeatable "emf".
const SamplePageRegistration kRegistration({60, "metafiles", {"emf"}, {}, &MakeEmfPages});

}  // namespace
}  // namespace sample
