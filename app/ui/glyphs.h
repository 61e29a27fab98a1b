// The window's small pictures, drawn anew: the buttons' 16 x 16 glyphs and
// the margin directions' arrows (green, and grey when disabled).
#pragma once

#include <QIcon>
#include <QImage>

namespace vantrel {

QImage BrowseGlyph();
QImage StartGlyph();
QImage StopGlyph();
QImage ExitGlyph();
QImage AboutGlyph();
QImage LoadGlyph();

enum Arrow { kArrowLeft, kArrowDown, kArrowRight, kArrowUp };
QIcon DirectionIcon(Arrow arrow);

}  // namespace vantrel
