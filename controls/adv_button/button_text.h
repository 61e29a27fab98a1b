#pragma once

#include <QPainter>
#include <QPalette>
#include <QRect>
#include <QString>

// What DrawButtonText does besides drawing.
enum ButtonTextFlags {
  kButtonTextCentered = 1,  // centred each way on one line, ellipsis at the end
  kButtonTextMeasure = 2,   // measure only: returns the rectangle the text needs
};

// Draws a button caption; "&x" marks the accelerator when `showAccelChar`
// (else "&" is an ordinary character). An enabled caption is drawn once in
// the pen's colour; a disabled one embossed: offset by (1, 1) in the button
// highlight, then in place in the button shadow. When measuring, an empty
// caption, or "&" alone with accelerators shown, measures as one blank.
// Returns the rectangle drawn into or measured.
QRect DrawButtonText(QPainter& painter, const QString& caption, int flags, const QRect& rect,
                     bool showAccelChar, bool enabled, const QPalette& palette);
