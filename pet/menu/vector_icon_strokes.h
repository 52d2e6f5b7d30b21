// Small stroking helpers shared by the icon figure files, in grid units.
#pragma once

#include <initializer_list>

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>

namespace pet::menu::strokes {

inline void line(QPainter& p, qreal x1, qreal y1, qreal x2, qreal y2) {
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

inline void polyline(QPainter& p, std::initializer_list<QPointF> points) {
    p.drawPolyline(QPolygonF(QList<QPointF>(points)));
}

inline void polygon(QPainter& p, std::initializer_list<QPointF> points) {
    p.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

inline void circle(QPainter& p, qreal cx, qreal cy, qreal r) {
    p.drawEllipse(QPointF(cx, cy), r, r);
}

inline void ellipse(QPainter& p, qreal cx, qreal cy, qreal rx, qreal ry) {
    p.drawEllipse(QPointF(cx, cy), rx, ry);
}

inline void rounded(QPainter& p, qreal x, qreal y, qreal w, qreal h, qreal r) {
    p.drawRoundedRect(QRectF(x, y, w, h), r, r);
}

// Angles in degrees, counter-clockwise from three o'clock.
inline void arc(QPainter& p, qreal x, qreal y, qreal w, qreal h, qreal start, qreal sweep) {
    QPainterPath path;
    path.arcMoveTo(QRectF(x, y, w, h), start);
    path.arcTo(QRectF(x, y, w, h), start, sweep);
    p.drawPath(path);
}

inline void point(QPainter& p, qreal x, qreal y) {
    p.drawPoint(QPointF(x, y));
}

// Shapes drawn inside it are filled with the ink as well as stroked.
class InkFill {
  public:
    explicit InkFill(QPainter& p) : painter_(p), previous_(p.brush()) {
        p.setBrush(p.pen().color());
    }
    ~InkFill() { painter_.setBrush(previous_); }
    InkFill(const InkFill&) = delete;
    InkFill& operator=(const InkFill&) = delete;

  private:
    QPainter& painter_;
    QBrush previous_;
};

}  // namespace pet::menu::strokes
