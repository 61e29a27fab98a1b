#pragma once

class TProgressCyl;

// The seven values of a shading style, as a preset lists them.
struct PCStyleProfile {
  int intensityRGB;
  float intensity;
  float intensityFactor;
  int rangeRGB;
  int colorRGB;
  float colorFactor;
  float lightAngle;
};

// How one part of the bar (the filled fore part or the empty back part) is
// shaded. Belongs to its bar for the bar's whole life; every change makes the
// bar recompute its colour factors.
class TPCColorStyle {
 public:
  explicit TPCColorStyle(TProgressCyl* owner);
  TPCColorStyle(const TPCColorStyle&) = delete;
  TPCColorStyle& operator=(const TPCColorStyle&) = delete;

  int IntensityRGB() const { return profile_.intensityRGB; }
  float Intensity() const { return profile_.intensity; }
  float IntensityFactor() const { return profile_.intensityFactor; }
  int RangeRGB() const { return profile_.rangeRGB; }
  int ColorRGB() const { return profile_.colorRGB; }
  float ColorFactor() const { return profile_.colorFactor; }
  float LightAngle() const { return profile_.lightAngle; }
  const PCStyleProfile& Profile() const { return profile_; }

  void SetIntensityRGB(int value);
  // Intensity, RangeRGB and LightAngle divide: 0 is ignored.
  void SetIntensity(float value);
  void SetIntensityFactor(float value);
  void SetRangeRGB(int value);
  void SetColorRGB(int value);
  void SetColorFactor(float value);
  void SetLightAngle(float value);

  // Takes over the seven values through the setters above.
  void Apply(const PCStyleProfile& profile);
  void Assign(const TPCColorStyle& source) { Apply(source.Profile()); }

 private:
  void Changed();

  TProgressCyl* owner_;
  PCStyleProfile profile_{255, 4.0f, -1.0f, 255, 255, -1.0f, -3.0f};
};
