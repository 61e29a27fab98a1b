/*
 * Holds the seven shading values of one bar part. Each real change is reported to the owning
 * TProgressCyl through Changed, which calls the bar's StyleChanged.
 */
#include "controls/progress_cyl/pc_color_style.h"

#include "controls/progress_cyl/progress_cyl.h"

TPCColorStyle::TPCColorStyle(TProgressCyl* owner) : owner_(owner) {}

void TPCColorStyle::Changed() {
  // With a null owner, changes are stored without notifying anything.
  if (owner_) owner_->StyleChanged();
}

void TPCColorStyle::SetIntensityRGB(int value) {
  // Values are compared exactly; an equal value returns without notifying the bar.
  if (value == profile_.intensityRGB) return;
  profile_.intensityRGB = value;
  Changed();
}

void TPCColorStyle::SetIntensity(float value) {
  if (value == profile_.intensity || value == 0) return;
  profile_.intensity = value;
  Changed();
}

void TPCColorStyle::SetIntensityFactor(float value) {
  if (value == profile_.intensityFactor) return;
  profile_.intensityFactor = value;
  Changed();
}

void TPCColorStyle::SetRangeRGB(int value) {
  if (value == profile_.rangeRGB || value == 0) return;
  profile_.rangeRGB = value;
  Changed();
}

void TPCColorStyle::SetColorRGB(int value) {
  if (value == profile_.colorRGB) return;
  profile_.colorRGB = value;
  Changed();
}

void TPCColorStyle::SetColorFactor(float value) {
  if (value == profile_.colorFactor) return;
  profile_.colorFactor = value;
  Changed();
}

void TPCColorStyle::SetLightAngle(float value) {
  if (value == profile_.lightAngle || value == 0) return;
  profile_.lightAngle = value;
  Changed();
}

// Each setter that changes a value notifies the bar, so one Apply may recompute the colours up to
// seven times. A zero Intensity, RangeRGB or LightAngle in the profile leaves the old value in
// place.
void TPCColorStyle::Apply(const PCStyleProfile& profile) {
  SetIntensityRGB(profile.intensityRGB);
  SetIntensity(profile.intensity);
  SetIntensityFactor(profile.intensityFactor);
  SetRangeRGB(profile.rangeRGB);
  SetColorRGB(profile.colorRGB);
  SetColorFactor(profile.colorFactor);
  SetLightAngle(profile.lightAngle);
}
