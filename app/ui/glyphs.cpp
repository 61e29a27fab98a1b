/*
 * Draws the window's small pictures in code instead of loading them. Each glyph goes through
 * Glyph, which hands a painter on a transparent, antialiased 16 x 16 image to a drawing lambda.
 * The arrows are a single right-pointing polygon turned about the image centre, and DirectionIcon
 * paints each one twice: green for the enabled state and grey for the disabled one.
 */
#include "app/ui/glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace vantrel {
namespace {

QImage Glyph(const std::function<void(QPainter&)>& draw) {
  // Premultiplied ARGB with a transparent fill lets the glyph's edges blend over any button face.
  QImage glyph(16, 16, QImage::Format_ARGB32_Premultiplied);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return glyph;
}

QPolygonF ArrowShape(Arrow arrow) {
  // Pointing right, then turned.
  const QPolygonF right({QPointF(2, 6), QPointF(8, 6), QPointF(8, 2), QPointF(14, 8),
                         QPointF(8, 14), QPointF(8, 10), QPointF(2, 10)});
  QTransform turn;
  turn.translate(8, 8);
  // The rotation is about the centre (8, 8) and clockwise on screen. For kArrowDown the tip (14,
  // 8) turns to (8, 14); kArrowUp takes the remaining 270 degrees.
  turn.rotate(arrow == kArrowRight ? 0 : arrow == kArrowDown ? 90 : arrow == kArrowLeft ? 180 : 270);
  turn.translate(-8, -8);
  return turn.map(right);
}

QPixmap ArrowPixmap(Arrow arrow, const QColor& fill, const QColor& line) {
  // The lambda captures by reference, which holds because Glyph runs it before returning.
  return QPixmap::fromImage(Glyph([&](QPainter& painter) {
    painter.setPen(line);
    painter.setBrush(fill);
    painter.drawPolygon(ArrowShape(arrow));
  }));
}

}  // namespace

QImage BrowseGlyph() {
  return Glyph([](QPainter& painter) {
    painter.setPen(QColor(150, 110, 20));
    painter.setBrush(QColor(240, 200, 80));
    // Half-pixel corners put the one-pixel outline on pixel centres, so the edges stay sharp under
    // antialiasing.
    painter.drawRect(QRectF(1.5, 4.5, 13, 9));
    painter.drawRect(QRectF(1.5, 2.5, 5, 2));
  });
}

QImage StartGlyph() {
  return Glyph([](QPainter& painter) {
    painter.setPen(QColor(0, 100, 0));
    painter.setBrush(QColor(40, 170, 40));
    painter.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
  });
}

QImage StopGlyph() {
  return Glyph([](QPainter& painter) {
    painter.setPen(QColor(130, 0, 0));
    painter.setBrush(QColor(210, 40, 40));
    painter.drawRect(QRectF(3.5, 3.5, 9, 9));
  });
}

QImage ExitGlyph() {
  return Glyph([](QPainter& painter) {
    painter.setPen(QPen(QColor(170, 30, 30), 2.5));
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
  });
}

QImage AboutGlyph() {
  return Glyph([](QPainter& painter) {
    painter.setPen(QColor(0, 60, 140));
    painter.setBrush(QColor(60, 120, 210));
    painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawPoint(QPointF(8, 5));
    // The white dot above the short bar forms an "i" on the blue disc.
    painter.drawLine(QPointF(8, 7.5), QPointF(8, 12));
  });
}

QImage LoadGlyph() {
  return Glyph([](QPainter& painter) {
    painter.setPen(QColor(60, 60, 60));
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(1.5, 2.5, 13, 11));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(60, 150, 60));
    painter.drawPolygon(QPolygonF({QPointF(2, 13), QPointF(7, 7), QPointF(11, 13)}));
    painter.setBrush(QColor(230, 180, 30));
    painter.drawEllipse(QRectF(9, 4, 3, 3));
  });
}

QIcon DirectionIcon(Arrow arrow) {
  QIcon icon;
  icon.addPixmap(ArrowPixmap(arrow, QColor(40, 180, 40), QColor(0, 100, 0)), QIcon::Normal);
  // Qt uses the Disabled pixmap itself when the button holding the icon is disabled, which is how
  // the greyed arrows appear after SpeedButtonClick.
  icon.addPixmap(ArrowPixmap(arrow, QColor(190, 190, 190), QColor(130, 130, 130)), QIcon::Disabled);
  return icon;
}

}  // namespace vantrel
