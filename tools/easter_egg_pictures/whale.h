// A friendly cartoon whale and the scenes it appears in.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QString>

namespace eggpics {

struct WhaleLook {
    QColor body{58, 118, 196};
    QColor belly{214, 236, 252};
    bool smiling = true;
    bool eyes_closed = false;
    bool facing_left = false;
    double tilt_degrees = 0;
};

// The whale's body is about `size` wide, centred on `centre`.
void draw_whale(QPainter& p, QPointF centre, double size, const WhaleLook& look);
// Points on the whale drawn with the same arguments: the blowhole and the
// top of the head.
QPointF whale_blowhole(QPointF centre, double size, const WhaleLook& look);
QPointF whale_head_top(QPointF centre, double size, const WhaleLook& look);
void draw_spout(QPainter& p, QPointF base, double size, const QColor& water);

struct Scene {
    QString file;
    QImage (*draw)(int side);
};

// The avatar first, then the cards.
const std::vector<Scene>& scenes();

}  // namespace eggpics
