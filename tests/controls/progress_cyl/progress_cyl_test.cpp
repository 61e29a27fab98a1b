#include "controls/progress_cyl/progress_cyl.h"

#include <QPalette>
#include <gtest/gtest.h>

#include "qt_test_support.h"

namespace {

// A fixed palette so that system colours give known pixels.
QPalette FixedPalette() {
  QPalette palette;
  palette.setColor(QPalette::Button, QColor(239, 239, 239));
  palette.setColor(QPalette::Light, QColor(255, 255, 255));
  palette.setColor(QPalette::Midlight, QColor(227, 227, 227));
  palette.setColor(QPalette::Dark, QColor(160, 160, 160));
  palette.setColor(QPalette::Shadow, QColor(105, 105, 105));
  palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
  palette.setColor(QPalette::Base, QColor(255, 255, 255));
  return palette;
}

QRgb PixelAt(TProgressCyl& bar, int x, int y) {
  return bar.grab().toImage().pixel(x, y) & 0xFFFFFF;
}

TEST(TProgressCyl, StartsWithTheConstructorsOwnValues) {
  TProgressCyl bar;
  EXPECT_EQ(bar.size(), QSize(150, 22));
  EXPECT_EQ(bar.ProEffect(), demoSystem);
  EXPECT_EQ(bar.ForeColor(), clWhite);  // demoSystem itself would set the button face
  EXPECT_EQ(bar.BackColor(), clBtnFace);
  EXPECT_EQ(bar.ForeLineColor(), clHighlight);
  EXPECT_EQ(bar.BevelOuter(), bvLowered);
  EXPECT_EQ(bar.BevelInner(), bvRaised);
  EXPECT_EQ(bar.BorderWidth(), 2);
  EXPECT_EQ(bar.CylinderEffect(), ceMaximum);
  EXPECT_EQ(bar.FontEffect(), feShadowBottomRight);
  EXPECT_EQ(bar.Text(), "%");
  EXPECT_EQ(bar.TextDone(), "Done");
  EXPECT_TRUE(bar.ShowText());
  EXPECT_EQ(bar.font().family(), "Arial");
  EXPECT_EQ(bar.font().pointSize(), 9);
  EXPECT_TRUE(bar.font().bold());
  EXPECT_EQ(bar.ForeStyle().LightAngle(), -3.0f);
  EXPECT_EQ(bar.Fill().lineCoordinate, 5);
}

TEST(TProgressCyl, ColorFactorsPerChannel) {
  TProgressCyl bar;
  const struct {
    QColor color;
    double red, green, blue;
  } cases[] = {
      {QColor(255, 255, 255), 1.0, 1.0, 1.0},
      {QColor(0, 0, 0), 0.25, 0.25, 0.25},                        // (255 / 4) / 255
      {QColor(100, 0, 239), 138.75 / 255, 0.25, 243.0 / 255},
  };
  for (const auto& c : cases) {
    const auto factors = TProgressCyl::ColorFactors(c.color, bar.ForeStyle());
    EXPECT_DOUBLE_EQ(factors.red, c.red);
    EXPECT_DOUBLE_EQ(factors.green, c.green);
    EXPECT_DOUBLE_EQ(factors.blue, c.blue);
  }
}

TEST(TProgressCyl, ProgressDoneFiresOnceAtMax) {
  TProgressCyl bar;
  int done = 0;
  bar.OnProgressDone = [&done](TProgressCyl*) { ++done; };
  bar.SetPosition(99);
  EXPECT_EQ(done, 0);
  bar.SetPosition(100);
  EXPECT_EQ(done, 1);
  bar.SetPosition(100);
  bar.SetPosition(250);  // held to Max: nothing changes
  EXPECT_EQ(done, 1);
  EXPECT_EQ(bar.Position(), 100);
  bar.SetPosition(-5);
  EXPECT_EQ(bar.Position(), 0);
}

TEST(TProgressCyl, MinAndMaxKeepTheirOrder) {
  TProgressCyl bar;
  bar.SetMax(1);
  bar.SetMin(1);  // becomes Max - 1, which is no change
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 1);
  bar.SetMax(0);  // becomes Min + 1
  EXPECT_EQ(bar.Max(), 1);
  bar.SetMin(5);  // still above Max: not stored
  EXPECT_EQ(bar.Min(), 0);
  bar.SetMax(10);
  bar.SetPosition(10);
  bar.SetMax(4);  // the position follows into the new range
  EXPECT_EQ(bar.Position(), 4);
  EXPECT_EQ(bar.Fill().percent, 100);
}

TEST(TProgressCyl, RefusesBevelsThatLeaveNoInside) {
  TProgressCyl bar;
  bar.SetBorderWidth(9);
  EXPECT_EQ(bar.BorderWidth(), 2);
  bar.SetBevelWidth(5);
  EXPECT_EQ(bar.BevelWidth(), 1);
  bar.SetBorderWidth(0);
  EXPECT_EQ(bar.BorderWidth(), 0);
  bar.SetBevelWidth(5);
  EXPECT_EQ(bar.BevelWidth(), 5);
}

TEST(TProgressCyl, UserChangesMakeTheLookCustom) {
  TProgressCyl bar;
  bar.ForeStyle().SetIntensity(0);
  bar.ForeStyle().SetLightAngle(0);
  bar.ForeStyle().SetRangeRGB(0);
  EXPECT_EQ(bar.ForeStyle().Intensity(), 4.0f);
  EXPECT_EQ(bar.ProEffect(), demoSystem);
  bar.SetForeColor(clRed);
  EXPECT_EQ(bar.ProEffect(), peCustom);
  bar.SetProEffect(demoMetal);
  bar.BackStyle().SetColorRGB(3);
  EXPECT_EQ(bar.ProEffect(), peCustom);
  bar.SetProEffect(demoMetal);
  bar.setPalette(FixedPalette());  // a new palette is no change of look
  EXPECT_EQ(bar.ProEffect(), demoMetal);
}

TEST(TProgressCyl, EveryPresetLeavesTheControlVisible) {
  auto form = NewActiveForm();
  auto* bar = new TProgressCyl(form.get());
  bar->show();
  TProgressCyl orphan;  // no parent: must not become a window
  for (int effect = demoSystem; effect <= peStdBlue; ++effect) {
    bar->SetProEffect(static_cast<TProEffect>(effect));
    orphan.SetProEffect(static_cast<TProEffect>(effect));
    EXPECT_EQ(bar->ProEffect(), effect);
    EXPECT_TRUE(bar->isVisible()) << effect;
    EXPECT_TRUE(orphan.isHidden()) << effect;
    if (effect != peCustom) {
      EXPECT_EQ(bar->BackBorderColor(), clBlack);
    }
  }
  bar->SetProEffect(demoMetal);
  EXPECT_EQ(bar->ForeColor(), RGB(127, 212, 255));
  EXPECT_EQ(bar->BevelOuter(), bvNone);
  EXPECT_EQ(bar->BevelInner(), bvLowered);
  EXPECT_FALSE(bar->ShowText());
  EXPECT_EQ(bar->ForeStyle().IntensityRGB(), -100);
  EXPECT_EQ(bar->ForeStyle().LightAngle(), -1.6f);
}

TEST(TProgressCyl, PaintsBevelsFrameAndCylinderShading) {
  TProgressCyl bar;
  bar.setPalette(FixedPalette());
  bar.SetShowText(false);
  bar.SetPosition(100);
  // Outer bevel lowered: shadow top-left, highlight bottom-right; inner bevel
  // raised; the inner rectangle's outer ring is the black back border.
  EXPECT_EQ(PixelAt(bar, 0, 0), 0xA0A0A0u);
  EXPECT_EQ(PixelAt(bar, 149, 21), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(bar, 1, 10), 0xEFEFEFu);  // the border in the control's colour
  EXPECT_EQ(PixelAt(bar, 3, 10), 0xFFFFFFu);  // inner bevel, raised: highlight left
  EXPECT_EQ(PixelAt(bar, 4, 10), 0x000000u);
  // White fore colour, step 255 div 14 = 18, light angle -3: the first inner
  // row is 4 lines from the light, the brightest is the fifth.
  EXPECT_EQ(PixelAt(bar, 50, 5), 0xC9C9C9u);  // 255 - 3 x 18 = 201
  EXPECT_EQ(PixelAt(bar, 50, 8), 0xFFFFFFu);
  EXPECT_EQ(PixelAt(bar, 50, 16), 0x6F6F6Fu);  // 255 - 8 x 18
}

TEST(TProgressCyl, EmptyBarShowsTheLineOnTheSecondInnerColumn) {
  TProgressCyl bar;
  bar.setPalette(FixedPalette());
  bar.SetShowText(false);
  // Back colour 239 under the same style: factor (4 + 239) / 255; at the
  // brightest row that is 243.
  EXPECT_EQ(PixelAt(bar, 100, 8), 0xF3F3F3u);
  const QColor line(PixelAt(bar, 5, 8));
  EXPECT_EQ(line.blue(), 212);  // highlight 198: (255 - 198) / 4 + 198, truncated
  EXPECT_NE(PixelAt(bar, 6, 8), PixelAt(bar, 5, 8));
}

TEST(TProgressCyl, InvertedTextFlipsTheBitsUnderIt) {
  TProgressCyl bar;
  bar.setPalette(FixedPalette());
  bar.SetPosition(50);
  bar.SetFontEffect(feInvert);
  bar.SetShowText(false);
  const QImage plain = bar.grab().toImage();
  bar.SetShowText(true);
  const QImage inverted = bar.grab().toImage();
  int flipped = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      const QRgb before = plain.pixel(x, y) & 0xFFFFFF;
      const QRgb after = inverted.pixel(x, y) & 0xFFFFFF;
      if (before == after) continue;
      EXPECT_EQ(after, before ^ 0xFFFFFF) << x << "," << y;
      ++flipped;
    }
  }
  EXPECT_GT(flipped, 20);
}

TEST(TProgressCyl, VerticalBarFillsFromTheBottom) {
  TProgressCyl bar;
  bar.setPalette(FixedPalette());
  bar.SetShowText(false);
  bar.resize(22, 150);
  bar.SetOrientation(pbVertical);
  EXPECT_EQ(bar.FontOrientation(), foBottomToTop);
  bar.SetPosition(50);
  const QImage image = bar.grab().toImage();
  // Fore (white) below the line, back (button face) above it, same column.
  const int line = bar.Fill().lineCoordinate;
  EXPECT_EQ(image.pixel(8, line + 10) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(8, line - 10) & 0xFFFFFF, 0xF3F3F3u);
  bar.SetPosition(0);
  EXPECT_EQ(bar.Fill().lineCoordinate, 150 - 4 - 2);
}

}  // namespace
