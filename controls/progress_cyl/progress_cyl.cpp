/*
 * A shaded progress bar, painted into an off-screen QImage on each paint. Paint fills the picture
 * with the control colour, shades the inner rectangle line by line from per-channel factors, draws
 * the border and bevels, and then the caption. Setters store a value and then call ColorChanged,
 * UpdateBevelColors, UpdateGeometry or update. UpdateGeometry refreshes geometry_ and fill_, which
 * SetPosition and Paint read. Colour, style, bevel-colour and cylinder-effect changes reset
 * proEffect_ to peCustom, except while applyingPreset_ is set by SetProEffect or UpdateColors.
 */
#include "controls/progress_cyl/progress_cyl.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "controls/progress_cyl/pro_effect_presets.h"
#include "controls/vcl/frame3d.h"

TProgressCyl::TProgressCyl(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted from the off-screen picture: nothing to erase.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QFont arial(QStringLiteral("Arial"), 9);
  arial.setBold(true);
  setFont(arial);
  resize(150, 22);
  picture_ = QImage(size(), QImage::Format_RGB32);
  // level_ is set before the first geometry is computed, because the shading steps are the level
  // divided by the inner size.
  level_ = CylinderLevel(cylinderEffect_);
  ComputeFactors();
  UpdateBevelColors();
  UpdateGeometry();
  // From here on, colour and style changes mark the look as peCustom, and constructed_ lets Paint
  // and resizeEvent do their work.
  applyingPreset_ = false;
  constructed_ = true;
}

TProgressCyl::~TProgressCyl() = default;

TProgressCyl::ChannelFactors TProgressCyl::ColorFactors(const QColor& color,
                                                        const TPCColorStyle& style) {
  // Example with the default profile (IntensityFactor −1, IntensityRGB 255, Intensity 4, RangeRGB
  // 255): channel 255 gives ((−255 + 255) / 4 + 255) / 255 = 1, and channel 0 gives (255 / 4) /
  // 255 = 0.25.
  const auto factor = [&style](int channel) {
    return ((channel * static_cast<double>(style.IntensityFactor()) + style.IntensityRGB()) /
                static_cast<double>(style.Intensity()) +
            channel) /
           style.RangeRGB();
  };
  return {factor(color.red()), factor(color.green()), factor(color.blue())};
}

void TProgressCyl::ComputeFactors() {
  const QPalette& colors = palette();
  foreFactors_ = ColorFactors(ColorToRGB(foreColor_, colors), foreStyle_);
  // The fill-end line has its own colour but uses the fore part's style.
  lineFactors_ = ColorFactors(ColorToRGB(foreLineColor_, colors), foreStyle_);
  backFactors_ = ColorFactors(ColorToRGB(backColor_, colors), backStyle_);
}

void TProgressCyl::ColorChanged() {
  // The look becomes peCustom only when this is called outside SetProEffect and UpdateColors.
  if (!applyingPreset_) proEffect_ = peCustom;
  ComputeFactors();
  update();
}

void TProgressCyl::StyleChanged() {
  if (!applyingPreset_) proEffect_ = peCustom;
  UpdateColors();
}

void TProgressCyl::UpdateColors() {
  // Re-reading the palette is no change of look made by the user: the
  // preset the bar shows keeps its name.
  const bool wasApplying = applyingPreset_;
  applyingPreset_ = true;
  // Re-running each setter re-resolves the palette colours. The unguarded setters recompute the
  // factors, and SetBevelColor recomputes the bevel colours. The two setters with an equality test
  // return early on an unchanged value.
  SetForeColor(foreColor_);
  SetForeLineColor(foreLineColor_);
  SetFontShadowColor(fontShadowColor_);
  SetBackColor(backColor_);
  SetBackBorderColor(backBorderColor_);
  SetBevelColor(bevelColor_);
  applyingPreset_ = wasApplying;
}

void TProgressCyl::SetForeColor(TColor value) {
  foreColor_ = value;
  ColorChanged();
}

void TProgressCyl::SetForeLineColor(TColor value) {
  foreLineColor_ = value;
  ColorChanged();
}

void TProgressCyl::SetBackColor(TColor value) {
  backColor_ = value;
  ColorChanged();
}

void TProgressCyl::SetBackBorderColor(TColor value) {
  if (value == backBorderColor_) return;
  backBorderColor_ = value;
  ColorChanged();
}

void TProgressCyl::SetFontShadowColor(TColor value) {
  if (value == fontShadowColor_) return;
  fontShadowColor_ = value;
  ColorChanged();
}

void TProgressCyl::SetFontColor(TColor value) {
  if (value == fontColor_) return;
  fontColor_ = value;
  update();
}

void TProgressCyl::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  // The control colour is also the face of a bvSpace bevel.
  UpdateBevelColors();
  update();
}

void TProgressCyl::SetBevelColor(TColor value) {
  bevelColor_ = value;
  if (!applyingPreset_) proEffect_ = peCustom;
  UpdateBevelColors();
  update();
}

void TProgressCyl::UpdateBevelColors() {
  const QPalette& colors = palette();
  QColor highlight, shadow, highlight2, shadow2;
  // clBtnFace takes the palette's 3D colours. Any other colour is shifted by 64 each way per
  // channel through ClampByte, and the result serves both levels. For example, (128, 128, 128)
  // gives (192, 192, 192) and (64, 64, 64).
  if (bevelColor_ == clBtnFace) {
    highlight = ColorToRGB(clBtnHighlight, colors);
    shadow = ColorToRGB(clBtnShadow, colors);
    highlight2 = ColorToRGB(cl3DLight, colors);
    shadow2 = ColorToRGB(cl3DDkShadow, colors);
  } else {
    const QColor base = ColorToRGB(bevelColor_, colors);
    const auto shifted = [&base](int by) {
      return QColor(ClampByte(base.red() + by), ClampByte(base.green() + by),
                    ClampByte(base.blue() + by));
    };
    highlight = highlight2 = shifted(64);
    shadow = shadow2 = shifted(-64);
  }
  const QColor face = ColorToRGB(color_, colors);
  const bool noBorder = borderWidth_ == 0;
  // The second-level 3D colours are used only where both bevels have the same cut and no border
  // lies between them, so the two adjoining bevels differ. bvNone keeps the old pair, which
  // DrawFrame then does not draw.
  switch (bevelInner_) {
    case bvSpace: innerBevel_ = {face, face}; break;
    case bvLowered:
      innerBevel_ = bevelOuter_ == bvLowered && noBorder ? BevelSides{shadow2, highlight2}
                                                          : BevelSides{shadow, highlight};
      break;
    case bvRaised:
      innerBevel_ = {bevelOuter_ == bvRaised && noBorder ? highlight2 : highlight, shadow};
      break;
    case bvNone: break;
  }
  switch (bevelOuter_) {
    case bvSpace: outerBevel_ = {face, face}; break;
    case bvLowered: outerBevel_ = {shadow, highlight}; break;
    case bvRaised:
      outerBevel_ = {highlight, bevelInner_ == bvRaised && noBorder ? shadow2 : shadow};
      break;
    case bvNone: break;
  }
}

bool TProgressCyl::AcceptsBevels(int bevelWidth, int borderWidth) const {
  return ComputeCylinderGeometry(width(), height(), bevelWidth, borderWidth, level_).valid;
}

void TProgressCyl::SetBevelInner(TBevelCut value) {
  if (value == bevelInner_) return;
  bevelInner_ = value;
  UpdateBevelColors();
  UpdateGeometry();
}

void TProgressCyl::SetBevelOuter(TBevelCut value) {
  if (value == bevelOuter_) return;
  bevelOuter_ = value;
  UpdateBevelColors();
  UpdateGeometry();
}

void TProgressCyl::SetBevelWidth(int value) {
  // Rejected widths (below 1, or leaving no bevel or inner rectangle) are dropped without notice.
  if (value == bevelWidth_ || value < 1 || !AcceptsBevels(value, borderWidth_)) return;
  bevelWidth_ = value;
  UpdateGeometry();
}

void TProgressCyl::SetBorderWidth(int value) {
  if (value == borderWidth_ || value < 0 || !AcceptsBevels(bevelWidth_, value)) return;
  borderWidth_ = value;
  UpdateBevelColors();
  UpdateGeometry();
}

void TProgressCyl::SetCylinderEffect(TCylinderEffect value) {
  cylinderEffect_ = value;
  level_ = CylinderLevel(value);
  if (!applyingPreset_) proEffect_ = peCustom;
  UpdateGeometry();
}

void TProgressCyl::SetFontEffect(TFontEffect value) {
  if (value == fontEffect_) return;
  fontEffect_ = value;
  update();
}

void TProgressCyl::SetFontOrientation(TFontOrientation value) {
  if (value == fontOrientation_) return;
  fontOrientation_ = value;
  update();
}

void TProgressCyl::SetShowText(bool value) {
  if (value == showText_) return;
  showText_ = value;
  update();
}

void TProgressCyl::SetText(const QString& value) {
  if (value == text_) return;
  text_ = value;
  update();
}

void TProgressCyl::SetTextDone(const QString& value) {
  if (value == textDone_) return;
  textDone_ = value;
  update();
}

void TProgressCyl::SetOrientation(TProgressBarOrientation value) {
  orientation_ = value;
  // Vertical bars default to text that reads upwards; a later SetFontOrientation call overrides
  // this.
  fontOrientation_ = value == pbVertical ? foBottomToTop : foLeftToRight;
  UpdateGeometry();
}

void TProgressCyl::SetMin(int value) {
  // A bound equal to the other bound is moved by one: with max 100, SetMin(100) gives 99. A value
  // beyond the other bound is ignored, so these setters keep min below max and the range above
  // zero.
  if (value == max_) value = max_ - 1;
  if (value >= max_ || value == min_) return;
  min_ = value;
  // UpdateGeometry re-clamps the position to the new range through SetPosition.
  UpdateGeometry();
}

void TProgressCyl::SetMax(int value) {
  if (value == min_) value = min_ + 1;
  if (value <= min_ || value == max_) return;
  max_ = value;
  UpdateGeometry();
}

void TProgressCyl::SetPosition(int value) {
  position_ = std::clamp(value, min_, max_);
  const CylinderFill fill = ComputeCylinderFill(orientation_, width(), height(),
                                                geometry_.innerInset, min_, max_, position_);
  // Only fillEnd and percent are compared, so a repeated SetPosition(max) returns here and
  // OnProgressDone does not fire again.
  if (fill.fillEnd == fill_.fillEnd && fill.percent == fill_.percent) return;
  fill_ = fill;
  if (position_ == max_ && OnProgressDone) OnProgressDone(this);
  update();
}

void TProgressCyl::UpdateGeometry() {
  geometry_ = ComputeCylinderGeometry(width(), height(), bevelWidth_, borderWidth_, level_);
  SetPosition(position_);
  // The line may move with the insets even where the fill end does not.
  fill_ = ComputeCylinderFill(orientation_, width(), height(), geometry_.innerInset, min_, max_,
                              position_);
  update();
}

void TProgressCyl::SetProEffect(TProEffect value) {
  proEffect_ = value;
  const ProEffectPreset* preset = FindProEffectPreset(value);
  if (!preset) return;
  applyingPreset_ = true;
  // Hiding a control without a parent would turn it into a window of its own.
  const bool toggleVisible = parentWidget() != nullptr;
  if (toggleVisible) setVisible(false);
  // The values shared by every preset come first, then the preset's own. The styles are applied
  // after the colours, and each style change re-runs UpdateColors, which keeps applyingPreset_
  // set.
  SetFontColor(clBlack);
  SetBackBorderColor(clBlack);
  SetColor(clBtnFace);
  SetBevelColor(clBtnFace);
  SetCylinderEffect(preset->cylinderEffect);
  SetFontEffect(preset->fontEffect);
  if (preset->fontShadowColor) SetFontShadowColor(*preset->fontShadowColor);
  SetForeColor(preset->foreColor);
  SetBackColor(preset->backColor);
  SetForeLineColor(preset->foreLineColor);
  foreStyle_.Apply(preset->foreStyle);
  backStyle_.Apply(preset->backStyle);
  if (preset->frame) {
    SetBevelOuter(preset->frame->bevelOuter);
    SetBevelInner(preset->frame->bevelInner);
    SetBorderWidth(preset->frame->borderWidth);
    SetShowText(preset->frame->showText);
  }
  if (toggleVisible) setVisible(true);
  applyingPreset_ = false;
}

namespace {

// One shaded colour: ClampByte(Trunc((|t| x step x ColorFactor + ColorRGB) x
// factor)) per channel; t is the scan line's distance from the light.
QRgb ShadedPixel(int t, double step, const TPCColorStyle& style,
                 const TProgressCyl::ChannelFactors& factors) {
  // Example with step 18 and the default profile on channel 255 (factor 1): t = 0 gives 255, and t
  // = 3 gives 255 − 54 = 201.
  const double base = std::abs(t) * step * style.ColorFactor() + style.ColorRGB();
  return qRgb(ClampByte(std::trunc(base * factors.red)), ClampByte(std::trunc(base * factors.green)),
              ClampByte(std::trunc(base * factors.blue)));
}

// The first scan line's distance from the light: a negative angle puts the
// brightest band part way into the bar.
int FirstLightDistance(int extent, float lightAngle) {
  // For example, an inner height of 14 and an angle of −3 give trunc(−4.67) = −4. t then runs from
  // −4 to 9, and inner row 4, where t is 0, takes the plain ColorRGB base.
  return static_cast<int>(std::trunc(extent / static_cast<double>(lightAngle)));
}

}  // namespace

void TProgressCyl::ShadeHorizontal() {
  const QRect inner = geometry_.inner;
  const double step = geometry_.stepHorizontal;
  int tFore = FirstLightDistance(inner.height(), foreStyle_.LightAngle());
  int tBack = FirstLightDistance(inner.height(), backStyle_.LightAngle());
  const int lineColumn = fill_.lineCoordinate;
  for (int y = inner.top(); y <= inner.bottom(); ++y, ++tFore, ++tBack) {
    QRgb* row = reinterpret_cast<QRgb*>(picture_.scanLine(y));
    const QRgb fore = ShadedPixel(tFore, step, foreStyle_, foreFactors_);
    const QRgb line = ShadedPixel(tFore, step, foreStyle_, lineFactors_);
    const QRgb back = ShadedPixel(tBack, step, backStyle_, backFactors_);
    for (int x = inner.left(); x <= inner.right(); ++x) {
      // Columns left of the line are fill, the line column takes the line colour, and the rest are
      // empty back. When the bar is full, the line column falls outside the inner rectangle, so no
      // line shows.
      row[x] = x < lineColumn ? fore : x == lineColumn ? line : back;
    }
  }
}

void TProgressCyl::ShadeVertical() {
  const QRect inner = geometry_.inner;
  const double step = geometry_.stepVertical;
  const int lineRow = fill_.lineCoordinate;
  // The light runs across the columns and is the same on every row.
  std::vector<QRgb> fore(inner.width()), line(inner.width()), back(inner.width());
  int tFore = FirstLightDistance(inner.width(), foreStyle_.LightAngle());
  int tBack = FirstLightDistance(inner.width(), backStyle_.LightAngle());
  for (int i = 0; i < inner.width(); ++i, ++tFore, ++tBack) {
    fore[i] = ShadedPixel(tFore, step, foreStyle_, foreFactors_);
    line[i] = ShadedPixel(tFore, step, foreStyle_, lineFactors_);
    back[i] = ShadedPixel(tBack, step, backStyle_, backFactors_);
  }
  for (int y = inner.top(); y <= inner.bottom(); ++y) {
    // Rows above the line are back and rows below it are fill, so a vertical bar fills from the
    // bottom up.
    const std::vector<QRgb>& colors = y < lineRow ? back : y == lineRow ? line : fore;
    std::copy(colors.begin(), colors.end(),
              reinterpret_cast<QRgb*>(picture_.scanLine(y)) + inner.left());
  }
}

void TProgressCyl::DrawFrame(QPainter& painter) {
  const QColor border = ColorToRGB(backBorderColor_, palette());
  // The one-pixel border covers the outermost ring of the shaded inner rectangle; the bevels are
  // then drawn over their own rectangles.
  Frame3D(painter, geometry_.inner, border, border, 1);
  if (bevelInner_ != bvNone) {
    Frame3D(painter, geometry_.bevel, innerBevel_.topLeft, innerBevel_.bottomRight, bevelWidth_);
  }
  if (bevelOuter_ != bvNone) {
    Frame3D(painter, geometry_.outer, outerBevel_.topLeft, outerBevel_.bottomRight, bevelWidth_);
  }
}

void TProgressCyl::DrawText() {
  const QString caption = CylinderText(fill_.percent, text_, textDone_);
  QFont textFont = font();
  const bool invert = fontEffect_ == feInvert;
  // The inverted text is combined bit by bit: smoothed edges would come out
  // in colours of their own.
  if (invert) textFont.setStyleStrategy(QFont::NoAntialias);
  // Metrics are taken for the image as paint device, matching the painters below that draw into
  // it.
  const QFontMetrics metrics(textFont, &picture_);
  const QPoint origin = CylinderTextOrigin(fontOrientation_, width(), height(),
                                           metrics.horizontalAdvance(caption), metrics.height());
  // Left to right is drawn unturned; the other two read downwards and upwards.
  const qreal angle =
      fontOrientation_ == foTopToBottom ? 90 : fontOrientation_ == foBottomToTop ? -90 : 0;
  const auto drawAt = [&](QPainter& painter, QPoint at, const QColor& color) {
    painter.save();
    painter.translate(at);
    painter.rotate(angle);
    painter.setPen(color);
    // The y coordinate is the baseline, so drawing at ascent puts the text's top at the origin.
    painter.drawText(0, metrics.ascent(), caption);
    painter.restore();
  };
  if (invert) {
    // The mask is black except for white text. XOR with its colour bits inverts the picture's RGB
    // under the text, leaves other pixels unchanged and keeps the alpha byte.
    QImage mask(picture_.size(), QImage::Format_RGB32);
    mask.fill(Qt::black);
    {
      QPainter painter(&mask);
      painter.setFont(textFont);
      drawAt(painter, origin, Qt::white);
    }
    for (int y = 0; y < picture_.height(); ++y) {
      QRgb* target = reinterpret_cast<QRgb*>(picture_.scanLine(y));
      const QRgb* source = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      for (int x = 0; x < picture_.width(); ++x) target[x] ^= source[x] & 0x00FFFFFF;
    }
    return;
  }
  QPainter painter(&picture_);
  painter.setFont(textFont);
  if (fontEffect_ != feNone) {
    // The shadow is drawn first, one pixel up-left or down-right, so the text then covers it.
    const int offset = FontShadowOffset(fontEffect_);
    drawAt(painter, origin + QPoint(offset, offset), ColorToRGB(fontShadowColor_, palette()));
  }
  drawAt(painter, origin, ColorToRGB(fontColor_, palette()));
}

void TProgressCyl::Paint() {
  if (!constructed_ || !geometry_.valid) return;
  if (picture_.size() != size()) picture_ = QImage(size(), QImage::Format_RGB32);
  // Whatever the shading and frames leave uncovered, such as the border ring, shows the control
  // colour.
  picture_.fill(ColorToRGB(color_, palette()));
  if (orientation_ == pbHorizontal) {
    ShadeHorizontal();
  } else {
    ShadeVertical();
  }
  {
    QPainter painter(&picture_);
    DrawFrame(painter);
  }
  if (showText_) DrawText();
}

void TProgressCyl::paintEvent(QPaintEvent*) {
  Paint();
  QPainter painter(this);
  painter.drawImage(0, 0, picture_);
}

void TProgressCyl::resizeEvent(QResizeEvent*) {
  if (!constructed_) return;
  // The size enters every inset and the fill; Paint then reallocates the picture at the new size.
  UpdateGeometry();
}

void TProgressCyl::changeEvent(QEvent* event) {
  // System colours such as clBtnFace resolve through the palette, so a palette change recomputes
  // the factors and the bevel colours.
  if (event->type() == QEvent::PaletteChange) UpdateColors();
  QWidget::changeEvent(event);
}

void TProgressCyl::enterEvent(QEnterEvent*) {
  if (OnMouseEnter) OnMouseEnter(this);
  repaint();
}

void TProgressCyl::leaveEvent(QEvent*) {
  if (OnMouseLeave) OnMouseLeave(this);
  repaint();
}
