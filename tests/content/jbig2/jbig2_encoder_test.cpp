// The JBIG2 encoder against jbig2dec: every picture decodes without a
// message to exactly the encoder's own reconstruction, and pictures without
// near matches decode to their source bits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "content/jbig2/jbig2_pictures.h"
#include "engine/content/jbig2/jbig2.h"
#include "engine/content/jbig2/jbig2_encoder.h"
#include "support/counting_allocator.h"
#include "support/engine_fixture.h"

namespace tavex {
namespace {

using test::Picture;

// Blackens the box [left, left+width) × [top, top+height); Set does no bounds check, so the box
// must lie inside the picture.
void FillRect(Picture& p, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
  for (uint32_t y = top; y < top + height; ++y) {
    for (uint32_t x = left; x < left + width; ++x) p.Set(x, y);
  }
}

// Both strokes have 21 × 21 boxes: the falling one holds (i, i) and the rising one (20 − i, i), so
// laid over each other they agree only at (10, 10).
Picture Diagonals(bool withSlash) {
  Picture p(60, 30);
  for (uint32_t i = 0; i < 21; ++i) p.Set(2 + i, 2 + i);  // "\"
  if (withSlash) {
    for (uint32_t i = 0; i < 21; ++i) p.Set(30 + 20 - i, 2 + i);  // "/"
  }
  return p;
}

// Ring pixels lie 12 to 14 from (20, 20), giving a 29 × 29 box from 6 to 34, with a separate 2 × 2
// dot inside that box.
Picture RingWithDot() {
  Picture p(40, 40);
  for (uint32_t y = 0; y < 40; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      const double r = std::hypot(x - 20.0, y - 20.0);
      if (r >= 12 && r <= 14) p.Set(x, y);
    }
  }
  FillRect(p, 19, 19, 2, 2);
  return p;
}

// 13 pixels wide means two bytes per row with only 5 pixels used in the second; black reaches its
// last used bit, x 12, on rows 2 to 5 and 7.
Picture LastPartialByte() {
  Picture p(13, 8);
  FillRect(p, 9, 2, 4, 4);
  p.Set(12, 7);
  return p;
}

// All five lines touch, so one component spans the whole 30 × 20 page.
Picture TouchesEveryBorder() {
  Picture p(30, 20);
  FillRect(p, 0, 0, 30, 1);
  FillRect(p, 0, 19, 30, 1);
  FillRect(p, 0, 0, 1, 20);
  FillRect(p, 29, 0, 1, 20);
  FillRect(p, 0, 10, 30, 1);
  return p;
}

Picture Spiral() {
  Picture p(41, 41);
  int left = 0, top = 0, right = 40, bottom = 40;
  while (left <= right && top <= bottom) {
    for (int x = left; x <= right; ++x) p.Set(x, top);
    for (int y = top; y <= bottom; ++y) p.Set(right, y);
    for (int x = left; x <= right; ++x) p.Set(x, bottom);
    // Starting two rows down leaves (left, top+1) white, and after shrinking, the pixel at
    // (left−1, top) joins that open end to the next ring, so the nested squares become one path.
    for (int y = top + 2; y <= bottom; ++y) p.Set(left, y);
    left += 2;
    top += 2;
    right -= 2;
    bottom -= 2;
    if (left <= right) p.Set(left - 1, top);
  }
  return p;
}

// Upper comb: 1-pixel teeth every 3 columns hanging from a bar; lower comb: 2-pixel teeth every 4
// columns standing on a bar; each is one component with narrow white gaps.
Picture Combs() {
  Picture p(64, 50);
  FillRect(p, 1, 1, 60, 2);
  for (uint32_t x = 1; x < 61; x += 3) FillRect(p, x, 3, 1, 15);
  FillRect(p, 1, 45, 60, 2);
  for (uint32_t x = 2; x < 61; x += 4) FillRect(p, x, 25, 2, 20);
  return p;
}

// The mt19937 is seeded, so a given seed and standard library give the same page on every run.
Picture NoisyPage(uint32_t width, uint32_t height, double density, uint32_t seed) {
  Picture p(width, height);
  std::mt19937 random(seed);
  std::bernoulli_distribution black(density);
  for (auto& pixel : p.black) pixel = black(random);
  return p;
}

// Text-like lines of repeated letters, some touched by single noise pixels.
Picture TextWithNoise() {
  Picture p(300, 120);
  for (uint32_t line = 0; line < 4; ++line) {
    for (uint32_t letter = 0; letter < 14; ++letter) {
      const uint32_t left = 5 + letter * 20, top = 5 + line * 28;
      FillRect(p, left, top, 14, 3);
      FillRect(p, left, top, 3, 20);
      FillRect(p, left + 11, top, 3, 20);
      FillRect(p, left, top + 9, 14, 2);
      // Eleven letters get a lone pixel at (left+6, top+15), between the stems and below the
      // crossbar, touching no stroke.
      if ((letter + line) % 5 == 0) p.black[size_t{top + 15} * p.width + left + 6] = 1;
    }
  }
  return p;
}

// Bars of distinct widths, one per three rows, whose widths add up to total.
Picture BarsOfTotalWidth(uint32_t total) {
  std::vector<std::pair<uint32_t, uint32_t>> bars;  // width, height
  uint32_t sum = 0;
  // Widths 1, 2, 3, ... are taken while they fit; for total 12 that is 1+2+3+4 = 10, and the
  // remainder 2 repeats a width, hence height 2 for that bar.
  for (uint32_t width = 1; sum + width <= total; ++width) {
    bars.push_back({width, 1});
    sum += width;
  }
  if (sum < total) bars.push_back({total - sum, 2});  // a height no other bar has
  uint32_t widest = 0;
  for (auto& bar : bars) widest = std::max(widest, bar.first);
  // One 3-row band per bar keeps bars apart; for 65535 the widths 1..361 sum to 65341, the
  // remainder is 194, and 362 bars fill a 363 × 1087 picture.
  Picture p(widest + 2, static_cast<uint32_t>(bars.size()) * 3 + 1);
  for (size_t i = 0; i < bars.size(); ++i) {
    FillRect(p, 1, static_cast<uint32_t>(i) * 3 + 1, bars[i].first, bars[i].second);
  }
  return p;
}

// Strip and S deltas outside the middle lines of their tables.
Picture FarJumps() {
  Picture p(2200, 12);
  FillRect(p, 2150, 0, 3, 3);  // next strip starts 2100 columns left of it
  FillRect(p, 50, 5, 3, 3);
  FillRect(p, 100, 8, 30, 1);  // right edge 129
  p.Set(110, 10);              // 22 columns left of that edge, same strip
  return p;
}

struct Case {
  const char* name;
  std::function<Picture()> make;
  bool lossless;  // no component is replaced by a near match
};

class Jbig2EncoderTest : public test::EngineTest {};

TEST_F(Jbig2EncoderTest, DecodesToItsReconstruction) {
  const Case cases[] = {
      {"diagonals", [] { return Diagonals(true); }, true},
      {"ring with a dot", RingWithDot, true},
      {"last partial byte", LastPartialByte, true},
      {"every border", TouchesEveryBorder, true},
      {"spiral", Spiral, true},
      {"combs", Combs, true},
      {"noise", [] { return NoisyPage(500, 400, 0.08, 1); }, true},
      {"dense noise", [] { return NoisyPage(300, 200, 0.45, 2); }, true},
      {"text with noise", TextWithNoise, false},
      {"width 65535", [] { return BarsOfTotalWidth(65535); }, true},
      {"width 65536", [] { return BarsOfTotalWidth(65536); }, true},
      {"far jumps", FarJumps, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture source = c.make();
    const std::string data = test::EncodeJbig2(context, source);
    // ASSERT_FALSE returns from the whole test, so an empty stream also skips every later case.
    ASSERT_FALSE(data.empty());
    const test::Decoded decoded = test::DecodeJbig2(data);
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.diagnostics, "");
    // The decoder must match the encoder's reconstruction, not the source, since near matches may
    // replace components.
    const Picture expected = test::Reconstruct(context, source);
    EXPECT_TRUE(decoded.picture == expected);
    if (c.lossless) {
      EXPECT_TRUE(expected == source);
    }
  }
}

TEST_F(Jbig2EncoderTest, BlankPageIsPageInformationOnly) {
  const std::string data = test::EncodeJbig2(context, Picture(0x1234, 0x56));
  // The literal holds NUL bytes, so its length 30 is passed; otherwise the string would end at the
  // first zero byte.
  const std::string expected("\x00\x00\x00\x01\x30\x00\x01\x00\x00\x00\x13"
                             "\x00\x00\x12\x34\x00\x00\x00\x56"
                             "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00",
                             30);
  EXPECT_EQ(data, expected);
  const test::Decoded decoded = test::DecodeJbig2(data);
  EXPECT_EQ(decoded.status, 0);
  EXPECT_TRUE(decoded.picture == Picture(0x1234, 0x56));
}

TEST_F(Jbig2EncoderTest, PictureWithoutPixelsWritesNothing) {
  EXPECT_EQ(test::EncodeJbig2(context, Picture(0, 5)), "");
  EXPECT_EQ(test::EncodeJbig2(context, Picture(5, 0)), "");
}

// The symbols and frequencies the analysis finds.
struct Analysis {
  std::vector<std::pair<uint32_t, uint32_t>> sizes;  // per symbol
  std::vector<uint32_t> frequencies;
};

// Runs only the analysis pass on the packed page and copies out each symbol's size and frequency;
// encoder and page are both freed before returning.
Analysis Analyse(EngineContext* context, const Picture& picture) {
  const std::vector<uint8_t> rows = test::PackRows(picture);
  Jbig2Bitmap* page = Jbig2PageFromRows(context, picture.width, picture.height,
                                        (picture.width + 7) / 8, rows.data());
  Jbig2Encoder* encoder = Jbig2EncoderNew(context);
  Jbig2AnalysePage(encoder, page);
  Analysis analysis;
  for (uint32_t i = 0; i < encoder->symbolCount; ++i) {
    analysis.sizes.push_back({encoder->symbols[i].width, encoder->symbols[i].height});
    analysis.frequencies.push_back(encoder->symbols[i].frequency);
  }
  Jbig2EncoderFree(encoder);
  Jbig2BitmapFree(context, page);
  return analysis;
}

// Squares sit at x = 2 + 30·i, y = 2; each flip toggles a pixel, so one inside a square punches a
// white hole. With two copies, the second square spans x 32..51, y 2..21.
Picture Square20(uint32_t copies, const std::vector<std::pair<uint32_t, uint32_t>>& flips) {
  Picture p(30 * copies, 30);
  for (uint32_t i = 0; i < copies; ++i) FillRect(p, 2 + 30 * i, 2, 20, 20);
  for (auto [x, y] : flips) p.black[size_t{y} * p.width + x] ^= 1;
  return p;
}

TEST_F(Jbig2EncoderTest, SymbolsStandOnlyForShapesOfTheirSize) {
  // "\" and "/" share one pixel: two symbols, whatever the old rule said.
  EXPECT_EQ(Analyse(context, Diagonals(true)).sizes.size(), 2u);
  // Identical glyphs share one symbol.
  EXPECT_EQ(Analyse(context, Square20(5, {})).frequencies, std::vector<uint32_t>{5});
  // Isolated disagreements within 1 in 16 black pixels: the first square stands
  // for the second.
  const Picture speckled = Square20(2, {{40, 5}, {45, 12}, {36, 18}, {50, 9}});
  // The four holes all lie in the second square and none touch; 4 ≤ 25, so the first symbol serves
  // both places and its frequency is 2.
  EXPECT_EQ(Analyse(context, speckled).frequencies, std::vector<uint32_t>{2});
  const Picture reconstruction = test::Reconstruct(context, speckled);
  EXPECT_TRUE(reconstruction == Square20(2, {}));
  // A dense disagreement (a 2 x 2 hole) makes a new symbol.
  EXPECT_EQ(Analyse(context, Square20(2, {{40, 5}, {41, 5}, {40, 6}, {41, 6}})).sizes.size(), 2u);
  // Too many isolated disagreements (26 > 400 / 16) make a new symbol too.
  std::vector<std::pair<uint32_t, uint32_t>> many;
  // x runs 33..48 in steps of 3 and y 3..19 in steps of 4, so all 26 holes stay isolated.
  for (uint32_t i = 0; i < 26; ++i) many.push_back({33 + (i % 6) * 3, 3 + (i / 6) * 4});
  EXPECT_EQ(Analyse(context, Square20(2, many)).sizes.size(), 2u);
  // Under 13 rows a single pixel makes a new symbol.
  Picture rows12(60, 20);
  FillRect(rows12, 2, 2, 20, 12);
  FillRect(rows12, 32, 2, 20, 12);
  // The fill already blackened (40, 13), so Set changes nothing and the next line clears it: one
  // hole on the bottom row of the second block.
  rows12.Set(40, 13);
  rows12.black[size_t{13} * 60 + 40] = 0;
  EXPECT_EQ(Analyse(context, rows12).sizes.size(), 2u);
  // An earlier, larger symbol never stands for a smaller component.
  Picture sizes(60, 30);
  FillRect(sizes, 2, 2, 20, 20);
  FillRect(sizes, 32, 2, 15, 15);
  EXPECT_EQ(Analyse(context, sizes).sizes.size(), 2u);
  // A dot inside a ring goes with the ring.
  const Analysis ring = Analyse(context, RingWithDot());
  ASSERT_EQ(ring.sizes.size(), 1u);
  // A 29 × 29 box is the ring's own extent, so the dot was folded into the ring's symbol.
  EXPECT_EQ(ring.sizes[0], std::make_pair(29u, 29u));
}

TEST_F(Jbig2EncoderTest, PaddingBitsAreIgnored) {
  const Picture picture = LastPartialByte();
  // Black is stored as 0 bits, so padding 0x00 makes the three padding bits black and 0xFF makes
  // them white; both must decode alike.
  for (uint8_t padding : {0x00, 0xFF}) {
    const std::vector<uint8_t> rows = test::PackRows(picture, padding);
    EngineStream* stream = StreamNewMemory(context, 0);
    // Stride 2 is (13 + 7) / 8.
    Jbig2EncodeBits(stream, picture.width, picture.height, 2, rows.data());
    const std::string data(reinterpret_cast<const char*>(StreamGetBuffer(stream)),
                           StreamGetSize(stream));
    StreamClose(stream);
    EXPECT_TRUE(test::DecodeJbig2(data).picture == picture) << int{padding};
  }
}

// Builds a fresh counting context for each attempt. Attempt n fails the n-th allocation; each
// attempt must end in success or kNotEnoughMemory and leave no live block, and the loop stops at
// the first success.
TEST(Jbig2EncoderFailure, ReleasesEverythingOnEveryAllocationFailure) {
  const Picture picture = TextWithNoise();
  const std::vector<uint8_t> rows = test::PackRows(picture);
  bool succeeded = false;
  for (uint64_t failAt = 1; !succeeded; ++failAt) {
    EngineContext* context = test::CreateCountingContext();
    EngineStream* stream = StreamNewMemory(context, 0);
    // Failure is armed only after context and stream exist and is disarmed right after the call,
    // so setup and cleanup allocate normally.
    test::FailAllocation(failAt);
    const ErrorCode code = test::RaisedBy(context, [&] {
      Jbig2EncodeBits(stream, picture.width, picture.height, (picture.width + 7) / 8, rows.data());
    });
    test::FailAllocation(0);
    ASSERT_TRUE(code == 0 || code == err::kNotEnoughMemory) << failAt;
    succeeded = code == 0;
    StreamClose(stream);
    DestroyEngineContext(context);
    ASSERT_EQ(test::LiveBlocks(), 0) << "allocation " << failAt;
  }
}

}  // namespace
}  // namespace tavex
