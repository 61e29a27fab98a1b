#pragma once

// The value order of these enumerations is part of the stored form data.

enum TProgressBarOrientation { pbHorizontal, pbVertical };

// Each effect stands for a shading level (CylinderLevel).
enum TCylinderEffect { ceFlat, ceUltraLow, ceLow, ceMedium, ceHigh, ceMaximum };

enum TFontEffect { feNone, feInvert, feShadowTopLeft, feShadowBottomRight };

enum TFontOrientation { foLeftToRight, foTopToBottom, foBottomToTop };

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

enum TProEffect {
  demoSystem, demoMetal, demoSunken, peCustom,
  peGlassRed, peGlassOrange, peGlassYellow, peGlassGreen, peGlassCyan, peGlassBlue,
  peGlassViolet, peGlassPurple,
  peSystem1, peSystem2, peSystem3, peSystem4, peSystem5, peSystem6, peSystem7, peSystem8,
  peUpLoad1, peUpLoad2,
  peMetalRed, peMetalOrange, peMetalYellow, peMetalCyan, peMetalGreen, peMetalLightBlue,
  peMetalBlue, peMetalViolet, peMetalDarkGray, peMetalGold,
  peStdRed, peStdYellow, peStdGreen, peStdBlue,
};

// The shading level of an effect: 1, 51, 102, 153, 204 or 255.
int CylinderLevel(TCylinderEffect effect);

// Pixels the text's shadow is moved by, right and down (0 for no shadow).
int FontShadowOffset(TFontEffect effect);
