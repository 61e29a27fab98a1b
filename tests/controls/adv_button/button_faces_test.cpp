/*
 * Tests the helpers behind the button faces: the rule that decides from a state mask whether a
 * frame is drawn and the face inset, and the gradient painted in a number of bands set by the
 * quality, optionally dithered along the band borders.
 */
#include "controls/adv_button/button_faces.h"

#include <gtest/gtest.h>

#include "controls/adv_button/adv_custom_control.h"

namespace {

// One-letter aliases keep the state masks in the table short.
constexpr int H = TAdvCustomControl::kHot;
constexpr int F = TAdvCustomControl::kFocused;
constexpr int P = TAdvCustomControl::kPressed;
constexpr int N = TAdvCustomControl::kNoState;

// Hot, focused or pressed, alone or paired with focus, give a framed, inset face; hot and pressed
// together, like no state, frame only when default-framed and are never inset.
TEST(ButtonFaces, FrameRuleForEveryState) {
  const struct {
    int state;
    bool defaultFramed;
    bool frame;
    bool inset;
  } cases[] = {
      {N, false, false, false}, {N, true, true, false},
      {N | H, false, true, true}, {N | F, false, true, true}, {N | P, false, true, true},
      {N | H | F, false, true, true}, {N | F | P, false, true, true},
      // Hot and pressed at once: only the default-button rule frames it.
      {N | H | P, false, false, false}, {N | H | P, true, true, false},
      {N | H | F | P, false, false, false}, {N | H | F | P, true, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DrawsFrame(c.state, c.defaultFramed), c.frame) << c.state << c.defaultFramed;
    EXPECT_EQ(FaceInset(c.state), c.inset) << c.state;
  }
}

TEST(ButtonFaces, GradientBands) {
  EXPECT_EQ(QualitySteps(bqLow), 8);
  EXPECT_EQ(QualitySteps(bqMiddle), 16);
  EXPECT_EQ(QualitySteps(bqHigh), 32);
  // 16 rows in 16 bands: one row each; band k = 255 + Round(k x -16 / 15).
  const QImage face = GradientFace(QSize(40, 16), Qt::white, QColor(239, 235, 231), 16, false);
  ASSERT_EQ(face.size(), QSize(40, 16));
  EXPECT_EQ(face.pixel(0, 0), qRgb(255, 255, 255));
  EXPECT_EQ(face.pixel(39, 8), qRgb(246, 244, 242));  // -8.53 -> -9, -10.67 -> -11, -12.8 -> -13
  EXPECT_EQ(face.pixel(17, 15), qRgb(239, 235, 231));
  // 20 rows in 8 bands: MulDiv rounds 2.5 up, so the first band has 3 rows.
  const QImage tall = GradientFace(QSize(4, 20), Qt::black, QColor(70, 70, 70), 8, false);
  // The first band's 3 rows are black; row 3 starts band 1, 70 x 1 / 7 = 10.
  EXPECT_EQ(tall.pixel(0, 2), qRgb(0, 0, 0));
  EXPECT_EQ(tall.pixel(0, 3), qRgb(10, 10, 10));
  // A face of zero width is a null image.
  EXPECT_TRUE(GradientFace(QSize(0, 5), Qt::black, Qt::white, 8, false).isNull());
}

// Dithering gives the same image each time and only gives a pixel the plain face's colour one row
// up, so row 0 never changes.
TEST(ButtonFaces, DitherOnlyScattersTheBandAboveAlongBorders) {
  const QImage plain = GradientFace(QSize(64, 32), Qt::white, QColor(109, 132, 239), 32, false);
  const QImage dithered = GradientFace(QSize(64, 32), Qt::white, QColor(109, 132, 239), 32, true);
  EXPECT_EQ(dithered, GradientFace(QSize(64, 32), Qt::white, QColor(109, 132, 239), 32, true));
  int scattered = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (dithered.pixel(x, y) == plain.pixel(x, y)) continue;
      ASSERT_GT(y, 0);
      EXPECT_EQ(dithered.pixel(x, y), plain.pixel(x, y - 1));
      ++scattered;
    }
  }
  EXPECT_GT(scattered, 100);
}

}  // namespace
