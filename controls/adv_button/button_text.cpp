/*
 * Draws or measures a single-line button caption with a QPainter. It handles optional accelerator
 * marking, centring with an ellipsis at the end, and an embossed look for a disabled caption.
 */
#include "controls/adv_button/button_text.h"

#include <QFontMetrics>

#include "controls/vcl/colors.h"

QRect DrawButtonText(QPainter& painter, const QString& caption, int flags, const QRect& rect,
                     bool showAccelChar, bool enabled, const QPalette& palette) {
  const int mnemonic = showAccelChar ? Qt::TextShowMnemonic : 0;
  const QFontMetrics metrics = painter.fontMetrics();
  if (flags & kButtonTextMeasure) {
    QString measured = caption;
    // An empty caption, or a lone "&" marker, would leave nothing visible to measure; one blank
    // gives the rectangle the height of a text line.
    if (measured.isEmpty() || (showAccelChar && measured == QStringLiteral("&"))) {
      measured += QLatin1Char(' ');
    }
    return metrics.boundingRect(rect, Qt::TextSingleLine | mnemonic, measured);
  }
  int alignment = Qt::TextSingleLine | mnemonic;
  QString shown = caption;
  if (flags & kButtonTextCentered) {
    alignment |= Qt::AlignCenter;
    // Eliding gets the mnemonic flag too, so an "&" marker does not count as visible width.
    shown = metrics.elidedText(caption, Qt::ElideRight, rect.width(), mnemonic);
  }
  if (enabled) {
    painter.drawText(rect, alignment, shown);
    return rect;
  }
  // save and restore give the caller its own pen back after the two coloured passes.
  painter.save();
  painter.setPen(ColorToRGB(clBtnHighlight, palette));
  painter.drawText(rect.translated(1, 1), alignment, shown);
  painter.setPen(ColorToRGB(clBtnShadow, palette));
  painter.drawText(rect, alignment, shown);
  painter.restore();
  return rect;
}
