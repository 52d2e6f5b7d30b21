// The figures of the context menu's own entries.
#include <cmath>
#include <numbers>

#include "pet/menu/vector_icon_figures.h"
#include "pet/menu/vector_icon_strokes.h"

namespace pet::menu {
namespace {

using namespace strokes;

void search(QPainter& p) {
    circle(p, 6.5, 6.5, 4.5);
    line(p, 9.8, 9.8, 14, 14);
}

void chat(QPainter& p) {
    rounded(p, 1.5, 2, 13, 9.5, 2.4);
    polyline(p, {{5.2, 11.2}, {4, 14}, {7.4, 11.5}});
    line(p, 4.6, 6.7, 11.4, 6.7);
}

void screen(QPainter& p) {
    rounded(p, 1.5, 2.5, 13, 9, 1.6);
    line(p, 6, 13.5, 10, 13.5);
    line(p, 8, 11.5, 8, 13.5);
    ellipse(p, 8, 7, 2.2, 1.5);
}

void hide(QPainter& p) {
    ellipse(p, 8, 8, 6, 3.8);
    circle(p, 8, 8, 1.5);
    line(p, 2.5, 13.5, 13.5, 2.5);
}

void balance(QPainter& p) {
    circle(p, 8, 8, 6);
    line(p, 5, 5.5, 11, 5.5);
    line(p, 8, 4, 8, 12);
    arc(p, 5.2, 5, 5.6, 6, 70, 220);
}

void update(QPainter& p) {
    arc(p, 2, 2, 12, 12, 35, 285);
    polygon(p, {{10.7, 1.8}, {14, 2.5}, {12, 5.3}});
}

void download(QPainter& p) {
    line(p, 8, 2, 8, 10);
    line(p, 4.8, 7, 8, 10.2);
    line(p, 11.2, 7, 8, 10.2);
    line(p, 3, 13.5, 13, 13.5);
}

void file(QPainter& p) {
    rounded(p, 2.5, 1.5, 9.5, 13, 1.6);
    line(p, 5, 5.5, 11, 5.5);
    line(p, 5, 8.5, 11, 8.5);
    line(p, 5, 11.5, 9, 11.5);
}

void settings(QPainter& p) {
    QPolygonF gear;
    for (int i = 0; i < 24; ++i) {
        const qreal angle = (-90.0 + 15.0 * i) * std::numbers::pi / 180.0;
        const qreal radius = i % 3 == 1 ? 6.2 : 5.15;
        gear << QPointF(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
    }
    p.drawPolygon(gear);
    circle(p, 8, 8, 2.15);
}

void weather(QPainter& p) {
    circle(p, 8, 8, 3.4);
    for (int i = 0; i < 8; ++i) {
        const qreal angle = 45.0 * i * std::numbers::pi / 180.0;
        const qreal dx = std::cos(angle);
        const qreal dy = std::sin(angle);
        line(p, 8 + 5 * dx, 8 + 5 * dy, 8 + 7 * dx, 8 + 7 * dy);
    }
}

void play(QPainter& p) {
    polygon(p, {{4, 2.5}, {13, 8}, {4, 13.5}});
}

void pet(QPainter& p) {
    ellipse(p, 8, 9.4, 3.8, 3.2);
    ellipse(p, 3.8, 5.2, 1.25, 1.45);
    ellipse(p, 6.5, 3.6, 1.25, 1.45);
    ellipse(p, 9.5, 3.6, 1.25, 1.45);
    ellipse(p, 12.2, 5.2, 1.25, 1.45);
}

void interaction(QPainter& p) {
    circle(p, 7, 8, 3);
    line(p, 10, 10.2, 13.7, 13.5);
    line(p, 2, 3.4, 3.5, 4.9);
    line(p, 6.2, 1.5, 6.2, 3.5);
    line(p, 1.5, 8, 3.5, 8);
}

void speed(QPainter& p) {
    arc(p, 2, 3, 12, 12, 0, 180);
    line(p, 8, 9, 11.6, 5.6);
    {
        InkFill fill(p);
        circle(p, 8, 9, 1);
    }
    line(p, 3, 11.8, 13, 11.8);
}

void physics(QPainter& p) {
    circle(p, 4.2, 4, 2);
    QPainterPath flight(QPointF(2, 12.8));
    flight.cubicTo(QPointF(5, 8.7), QPointF(8.8, 14.2), QPointF(14, 8.5));
    p.drawPath(flight);
    line(p, 11, 8.7, 14, 8.5);
    line(p, 13.7, 8.5, 13, 11.4);
}

void character(QPainter& p) {
    circle(p, 8, 5, 2.8);
    arc(p, 2.8, 8, 10.4, 6, 18, 144);
}

void corner(QPainter& p) {
    line(p, 13.5, 4, 13.5, 13.5);
    line(p, 4, 13.5, 13.5, 13.5);
    line(p, 3, 3, 10.5, 10.5);
    line(p, 6.5, 10.5, 10.5, 10.5);
    line(p, 10.5, 6.5, 10.5, 10.5);
}

void pin(QPainter& p) {
    rounded(p, 4.5, 2, 7, 5, 1);
    line(p, 5.5, 7, 3.5, 10);
    line(p, 10.5, 7, 12.5, 10);
    line(p, 3.5, 10, 12.5, 10);
    line(p, 8, 10, 8, 14);
}

void pause(QPainter& p) {
    rounded(p, 3.5, 2.5, 3.2, 11, 0.7);
    rounded(p, 9.3, 2.5, 3.2, 11, 0.7);
}

void spawn(QPainter& p) {
    QPainterPath body(QPointF(3, 8));
    body.cubicTo(QPointF(5.2, 3.9), QPointF(10.8, 3.9), QPointF(13, 8));
    body.cubicTo(QPointF(10.8, 12.1), QPointF(5.2, 12.1), QPointF(3, 8));
    p.drawPath(body);
    polygon(p, {{3.2, 8}, {1.2, 4.8}, {1.2, 11.2}});
    point(p, 10.5, 7);
}

void autostart(QPainter& p) {
    arc(p, 2, 2, 12, 12, 38, 282);
    InkFill fill(p);
    polygon(p, {{10.7, 1.9}, {14, 2.5}, {12.1, 5.3}});
}

void size(QPainter& p) {
    line(p, 3, 13, 13, 3);
    polyline(p, {{3, 8.5}, {3, 13}, {7.5, 13}});
    polyline(p, {{8.5, 3}, {13, 3}, {13, 7.5}});
}

void harness(QPainter& p) {
    rounded(p, 1.5, 2.5, 13, 11, 1.5);
    polyline(p, {{4, 6}, {6, 8}, {4, 10}});
    line(p, 8, 10, 11.5, 10);
}

void web(QPainter& p) {
    circle(p, 8, 8, 6);
    ellipse(p, 8, 8, 2.7, 6);
    line(p, 2.3, 8, 13.7, 8);
}

}  // namespace

const IconFigureTable& menu_entry_icon_figures() {
    static const IconFigureTable table = {
        {"search", search},
        {"chat", chat},
        {"screen", screen},
        {"hide", hide},
        {"balance", balance},
        {"update", update},
        {"download", download},
        {"file", file},
        {"settings", settings},
        {"weather", weather},
        {"play", play},
        {"pet", pet},
        {"interaction", interaction},
        {"speed", speed},
        {"physics", physics},
        {"character", character},
        {"corner", corner},
        {"pin", pin},
        {"pause", pause},
        {"spawn", spawn},
        {"autostart", autostart},
        {"size", size},
        {"harness", harness},
        {"web", web},
    };
    return table;
}

}  // namespace pet::menu
