#pragma once

#include <optional>

#include "controls/progress_cyl/pc_color_style.h"
#include "controls/progress_cyl/progress_cyl_types.h"
#include "controls/vcl/colors.h"

// What the three demo presets set besides colours and styles.
struct ProEffectFrame {
  TBevelCut bevelOuter;
  TBevelCut bevelInner;
  int borderWidth;
  bool showText;
};

// One ready-made look. Every preset also sets the font colour and the back
// border to black and the control and bevel colours to the button face.
struct ProEffectPreset {
  TProEffect effect;
  TCylinderEffect cylinderEffect;
  TFontEffect fontEffect;
  std::optional<TColor> fontShadowColor;
  TColor foreColor;
  TColor backColor;
  TColor foreLineColor;
  PCStyleProfile foreStyle;
  PCStyleProfile backStyle;
  std::optional<ProEffectFrame> frame;
};

// The preset of an effect; null for peCustom.
const ProEffectPreset* FindProEffectPreset(TProEffect effect);
