#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

enum TAdvQuality { bqLow, bqMiddle, bqHigh };

// Gradient bands per quality: 8, 16 or 32.
int QualitySteps(TAdvQuality quality);

// A vertical gradient of `steps` bands from `first` (top) to `second`
// (bottom); band k covers rows MulDiv(k, height, steps) up to
// MulDiv(k + 1, height, steps). With `dither` the first row of every band but
// the first takes the colour of the band above at scattered pixels (always
// the same pattern for the same size). An empty size gives a null image.
QImage GradientFace(QSize size, const QColor& first, const QColor& second, int steps, bool dither);

// Whether a button in `state` (the state bits of TAdvCustomControl) draws a
// frame; `defaultFramed` when it is the default button and the form's active
// control is no TAdvCustomControl.
bool DrawsFrame(int state, bool defaultFramed);

// Whether the normal face is built inset for a frame: hot, focused or pressed,
// but not hot and pressed at once.
bool FaceInset(int state);
