/*
 * A table of ready-made looks for TProgressCyl. Each row names the cylinder effect, the font
 * effect, the colours, the fore and back shading profiles and, optionally, frame settings.
 * FindProEffectPreset returns the row for an effect.
 */
#include "controls/progress_cyl/pro_effect_presets.h"

namespace {

// The style profiles the presets are made of: IntensityRGB, Intensity,
// IntensityFactor, RangeRGB, ColorRGB, ColorFactor, LightAngle.
constexpr PCStyleProfile S1{255, 4.0f, -1.0f, 255, 255, -1.0f, -3.0f};
constexpr PCStyleProfile S2{-100, 4.0f, -1.7f, -100, -100, -1.0f, -1.6f};
constexpr PCStyleProfile S3{255, 2.0f, -1.0f, 153, 0, 1.0f, -3.0f};
constexpr PCStyleProfile S4{255, 3.0f, -0.8f, 255, 200, 1.0f, -3.0f};
constexpr PCStyleProfile S5{255, 4.0f, -1.0f, 255, 255, 1.0f, -3.0f};
constexpr PCStyleProfile S6{-50, 8.0f, -1.5f, -150, -80, -1.0f, -1.5f};
constexpr PCStyleProfile S7{-100, 4.0f, -1.7f, -100, -100, -1.0f, -1.5f};
// S8 and S11 differ only in LightAngle (−3 against −3.2). S3 and S8 share RangeRGB, ColorRGB and
// ColorFactor.
constexpr PCStyleProfile S8{255, 4.0f, -1.5f, 153, 0, 1.0f, -3.0f};
constexpr PCStyleProfile S9{200, 4.0f, -0.5f, 200, 200, -1.2f, -3.0f};
constexpr PCStyleProfile S10{-100, 4.0f, -1.5f, -80, -100, -1.0f, -1.5f};
constexpr PCStyleProfile S11{255, 4.0f, -1.5f, 153, 0, 1.0f, -3.2f};
constexpr PCStyleProfile S12{-100, 4.0f, -1.5f, -80, -100, -1.5f, -1.5f};

// An absent value makes SetProEffect leave the current font shadow colour, or the bevels, border
// width and ShowText, as they are.
constexpr auto kNoShadow = std::nullopt;
constexpr auto kNoFrame = std::nullopt;
// Short aliases keep each row on one line. Only the two peUpLoad rows use ceHigh instead of CM.
constexpr auto CM = ceMaximum;
constexpr auto SBR = feShadowBottomRight;

// The fields follow ProEffectPreset's order: effect, cylinder effect, font effect, shadow colour,
// then the fore, back and fore-line colours, the fore and back profiles, and the frame. Only the
// three demo rows carry a frame. demoSunken is the one feInvert row that also sets a shadow
// colour.
const ProEffectPreset kPresets[] = {
    {demoSystem, CM, SBR, clBtnFace, clBtnFace, clWhite, clHighlight, S1, S1,
     ProEffectFrame{bvLowered, bvRaised, 2, true}},
    {demoMetal, CM, SBR, clWhite, RGB(127, 212, 255), clWhite, clBlack, S2, S2,
     ProEffectFrame{bvNone, bvLowered, 2, false}},
    {demoSunken, CM, feInvert, clBlack, clWhite, clMaroon, clRed, S1, S3,
     ProEffectFrame{bvNone, bvRaised, 2, true}},
    {peGlassRed, CM, feNone, kNoShadow, RGB(204, 0, 0), clGray, clWhite, S4, S5, kNoFrame},
    {peGlassOrange, CM, feNone, kNoShadow, RGB(255, 128, 0), clSilver, clMaroon, S5, S5, kNoFrame},
    {peGlassYellow, CM, feNone, kNoShadow, RGB(206, 206, 0), clSilver, clBlack, S4, S5, kNoFrame},
    {peGlassGreen, CM, feNone, kNoShadow, clGreen, clGray, clWhite, S5, S5, kNoFrame},
    {peGlassCyan, CM, feNone, kNoShadow, clTeal, clSilver, clYellow, S5, S5, kNoFrame},
    {peGlassBlue, CM, feNone, kNoShadow, RGB(0, 107, 215), clGray, clWhite, S4, S5, kNoFrame},
    {peGlassViolet, CM, feNone, kNoShadow, RGB(102, 102, 179), clSilver, clBlack, S5, S5, kNoFrame},
    {peGlassPurple, CM, feNone, kNoShadow, clPurple, clGray, clWhite, S5, S5, kNoFrame},
    {peSystem1, CM, SBR, clBtnFace, clBtnFace, clWindow, clHighlight, S1, S1, kNoFrame},
    {peSystem2, CM, SBR, clBtnFace, clBtnFace, clWindow, clHighlight, S6, S7, kNoFrame},
    {peSystem3, CM, SBR, clBtnFace, clBtnShadow, clBtnFace, clWindow, S1, S1, kNoFrame},
    {peSystem4, CM, SBR, clBtnFace, clBtnShadow, clBtnFace, clWindow, S7, S7, kNoFrame},
    {peSystem5, CM, feInvert, kNoShadow, clWindow, clHighlight, clHighlight, S1, S3, kNoFrame},
    {peSystem6, CM, feInvert, kNoShadow, clWindow, clHighlight, clHighlight, S7, S8, kNoFrame},
    {peSystem7, CM, feInvert, kNoShadow, clHighlight, clBtnShadow, clWindow, S9, S3, kNoFrame},
    {peSystem8, CM, feInvert, kNoShadow, clHighlight, clBtnShadow, clBtnFace, S10, S11, kNoFrame},
    {peUpLoad1, ceHigh, feInvert, kNoShadow, RGB(185, 0, 0), clWindow, clBlack, S3, S1, kNoFrame},
    {peUpLoad2, ceHigh, feInvert, kNoShadow, clBtnShadow, clBtnFace, clBlack, S11, S12, kNoFrame},
    {peMetalRed, CM, SBR, clBtnFace, clRed, clWhite, clBlack, S7, S7, kNoFrame},
    {peMetalOrange, CM, SBR, clBtnFace, RGB(255, 150, 0), clWhite, clBlack, S7, S7, kNoFrame},
    {peMetalYellow, CM, SBR, clBtnFace, clYellow, clWhite, clBlack, S7, S7, kNoFrame},
    {peMetalCyan, CM, SBR, clBtnFace, clAqua, clWhite, clBlack, S7, S7, kNoFrame},
    {peMetalGreen, CM, SBR, clBtnFace, RGB(0, 255, 64), clWhite, clBlack, S7, S7, kNoFrame},
    {peMetalLightBlue, CM, SBR, clBtnFace, RGB(127, 212, 255), clWhite, clBlack, S7, S7, kNoFrame},
    {peMetalBlue, CM, SBR, clBtnFace, RGB(0, 155, 230), clWhite, clBlack, S7, S7, kNoFrame},
    {peMetalViolet, CM, SBR, clBtnFace, RGB(155, 155, 206), clWhite, clBlack, S7, S7, kNoFrame},
    {peMetalDarkGray, CM, SBR, clBtnFace, RGB(137, 139, 152), clWhite, clBlack, S7, S7, kNoFrame},
    {peMetalGold, CM, SBR, clBtnFace, RGB(255, 204, 129), clWhite, clBlack, S7, S7, kNoFrame},
    {peStdRed, CM, feInvert, kNoShadow, RGB(204, 0, 0), RGB(102, 0, 0), clWhite, S1, S3, kNoFrame},
    {peStdYellow, CM, feInvert, kNoShadow, clYellow, RGB(153, 153, 0), clWhite, S1, S3, kNoFrame},
    {peStdGreen, CM, feInvert, kNoShadow, RGB(0, 255, 51), RGB(0, 128, 64), clWhite, S1, S3, kNoFrame},
    {peStdBlue, CM, feInvert, kNoShadow, RGB(0, 107, 215), RGB(29, 48, 99), clWhite, S1, S3, kNoFrame},
};

}  // namespace

// A linear scan of the table. peCustom has no row, so it gets null, as does any effect not listed.
const ProEffectPreset* FindProEffectPreset(TProEffect effect) {
  for (const ProEffectPreset& preset : kPresets) {
    if (preset.effect == effect) return &preset;
  }
  return nullptr;
}
