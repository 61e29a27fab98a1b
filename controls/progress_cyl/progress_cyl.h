#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "controls/progress_cyl/cylinder_geometry.h"
#include "controls/progress_cyl/pc_color_style.h"
#include "controls/progress_cyl/progress_cyl_types.h"
#include "controls/vcl/colors.h"

// A progress bar shaded like a lit cylinder, with a thin line at the fill end,
// 3D bevels and an optional percentage text. Paints into an off-screen
// picture and copies it to the screen in one step.
class TProgressCyl : public QWidget {
  Q_OBJECT

 public:
  explicit TProgressCyl(QWidget* parent = nullptr);
  ~TProgressCyl() override;

  // Per-channel colour factors of one colour under one style.
  struct ChannelFactors {
    double red = 0, green = 0, blue = 0;
  };
  // ((c x IntensityFactor + IntensityRGB) / Intensity + c) / RangeRGB for
  // each channel c (0-255) of the colour.
  static ChannelFactors ColorFactors(const QColor& color, const TPCColorStyle& style);

  TColor BackBorderColor() const { return backBorderColor_; }
  TColor BackColor() const { return backColor_; }
  TPCColorStyle& BackStyle() { return backStyle_; }
  TColor BevelColor() const { return bevelColor_; }
  TBevelCut BevelInner() const { return bevelInner_; }
  TBevelCut BevelOuter() const { return bevelOuter_; }
  int BevelWidth() const { return bevelWidth_; }
  int BorderWidth() const { return borderWidth_; }
  TColor Color() const { return color_; }
  TCylinderEffect CylinderEffect() const { return cylinderEffect_; }
  TColor FontColor() const { return fontColor_; }
  TFontEffect FontEffect() const { return fontEffect_; }
  TFontOrientation FontOrientation() const { return fontOrientation_; }
  TColor FontShadowColor() const { return fontShadowColor_; }
  TColor ForeColor() const { return foreColor_; }
  TColor ForeLineColor() const { return foreLineColor_; }
  TPCColorStyle& ForeStyle() { return foreStyle_; }
  int Max() const { return max_; }
  int Min() const { return min_; }
  TProgressBarOrientation Orientation() const { return orientation_; }
  int Position() const { return position_; }
  TProEffect ProEffect() const { return proEffect_; }
  bool ShowText() const { return showText_; }
  QString Text() const { return text_; }
  QString TextDone() const { return textDone_; }
  int Step() const { return step_; }
  bool StopAtMax() const { return stopAtMax_; }

  void SetBackBorderColor(TColor value);
  void SetBackColor(TColor value);
  void SetBackStyle(const TPCColorStyle& value) { backStyle_.Assign(value); }
  void SetBevelColor(TColor value);
  // The four bevel and border setters refuse a value that would leave the
  // bevel or inner rectangle empty.
  void SetBevelInner(TBevelCut value);
  void SetBevelOuter(TBevelCut value);
  void SetBevelWidth(int value);
  void SetBorderWidth(int value);
  void SetColor(TColor value);
  void SetCylinderEffect(TCylinderEffect value);
  void SetFontColor(TColor value);
  void SetFontEffect(TFontEffect value);
  void SetFontOrientation(TFontOrientation value);
  void SetFontShadowColor(TColor value);
  void SetForeColor(TColor value);
  void SetForeLineColor(TColor value);
  void SetForeStyle(const TPCColorStyle& value) { foreStyle_.Assign(value); }
  void SetMax(int value);
  void SetMin(int value);
  void SetOrientation(TProgressBarOrientation value);
  void SetPosition(int value);
  void SetProEffect(TProEffect value);
  void SetShowText(bool value);
  void SetText(const QString& value);
  void SetTextDone(const QString& value);
  void SetStep(int value) { step_ = value; }
  void SetStopAtMax(bool value) { stopAtMax_ = value; }

  // Re-applies every colour, so that system colours follow the palette.
  void UpdateColors();

  // Where the fill ends now and the fill-end line's column (horizontal) or
  // row (vertical).
  const CylinderFill& Fill() const { return fill_; }
  const CylinderGeometry& Geometry() const { return geometry_; }

  std::function<void(TProgressCyl*)> OnProgressDone;
  std::function<void(TProgressCyl*)> OnMouseEnter;
  std::function<void(TProgressCyl*)> OnMouseLeave;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  friend class TPCColorStyle;
  void StyleChanged();
  void ColorChanged();

  void Paint();
  void ShadeHorizontal();
  void ShadeVertical();
  void DrawFrame(QPainter& painter);
  void DrawText();
  void UpdateBevelColors();
  // Recomputes the rectangles and the shading steps, then the fill.
  void UpdateGeometry();
  bool AcceptsBevels(int bevelWidth, int borderWidth) const;
  void ComputeFactors();

  TPCColorStyle foreStyle_{this};
  TPCColorStyle backStyle_{this};
  TColor backBorderColor_ = clBlack;
  TColor backColor_ = clBtnFace;
  TColor bevelColor_ = clBtnFace;
  TBevelCut bevelInner_ = bvRaised;
  TBevelCut bevelOuter_ = bvLowered;
  int bevelWidth_ = 1;
  int borderWidth_ = 2;
  TColor color_ = clBtnFace;
  TCylinderEffect cylinderEffect_ = ceMaximum;
  TColor fontColor_ = clBlack;
  TFontEffect fontEffect_ = feShadowBottomRight;
  TFontOrientation fontOrientation_ = foLeftToRight;
  TColor fontShadowColor_ = clBtnFace;
  TColor foreColor_ = clWhite;
  TColor foreLineColor_ = clHighlight;
  int max_ = 100;
  int min_ = 0;
  TProgressBarOrientation orientation_ = pbHorizontal;
  int position_ = 0;
  TProEffect proEffect_ = demoSystem;
  bool showText_ = true;
  QString text_ = QStringLiteral("%");
  QString textDone_ = QStringLiteral("Done");
  int step_ = 1;
  bool stopAtMax_ = true;

  QImage picture_;
  int level_ = 255;
  ChannelFactors foreFactors_, lineFactors_, backFactors_;
  struct BevelSides {
    QColor topLeft, bottomRight;
  };
  BevelSides innerBevel_, outerBevel_;
  CylinderGeometry geometry_;
  CylinderFill fill_;
  bool applyingPreset_ = true;
  bool constructed_ = false;
};
