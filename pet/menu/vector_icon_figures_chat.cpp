// The figures of the chat windows and the media entries.
#include "pet/menu/vector_icon_figures.h"
#include "pet/menu/vector_icon_strokes.h"

namespace pet::menu {
namespace {

using namespace strokes;

void external_link(QPainter& p) {
    line(p, 14, 2, 7, 9);
    polyline(p, {{8, 2}, {14, 2}, {14, 8}});
    polyline(p, {{5, 3}, {2, 3}, {2, 14}, {13, 14}, {13, 11}});
}

void copy(QPainter& p) {
    rounded(p, 5, 3, 8, 9, 1.3);
    rounded(p, 2.5, 5.5, 8, 8, 1.3);
}

void retry(QPainter& p) {
    arc(p, 2.4, 2.4, 11.2, 11.2, 35, 285);
    polyline(p, {{10.8, 2.8}, {13.8, 3.2}, {12.4, 6}});
}

void thumbs_up(QPainter& p) {
    QPainterPath hand(QPointF(3, 7));
    hand.lineTo(6, 7);
    hand.lineTo(8.2, 3);
    hand.cubicTo(QPointF(8.8, 1.9), QPointF(10.1, 2.5), QPointF(10, 3.8));
    hand.lineTo(9.8, 6);
    hand.lineTo(13, 6);
    hand.lineTo(12, 13);
    hand.lineTo(6, 13);
    hand.lineTo(3, 11.5);
    hand.closeSubpath();
    p.drawPath(hand);
}

void thumbs_down(QPainter& p) {
    p.save();
    p.translate(0, 16);
    p.scale(1, -1);
    thumbs_up(p);
    p.restore();
}

void attach(QPainter& p) {
    QPainterPath clip(QPointF(5.1, 8.9));
    clip.lineTo(9.5, 4.5);
    clip.cubicTo(QPointF(12.2, 1.8), QPointF(15.1, 5), QPointF(12.7, 7.4));
    clip.lineTo(7, 13.1);
    clip.cubicTo(QPointF(3, 17.1), QPointF(-0.7, 12.3), QPointF(2.5, 9.1));
    clip.lineTo(8.1, 3.5);
    p.drawPath(clip);
}

void send(QPainter& p) {
    polygon(p, {{2, 8}, {13.5, 2.5}, {10.8, 13.5}, {7.7, 9}});
    polyline(p, {{2, 8}, {7.7, 9}, {13.5, 2.5}});
}

void stop(QPainter& p) {
    rounded(p, 4, 4, 8, 8, 1.3);
}

void sidebar(QPainter& p) {
    rounded(p, 2, 2.5, 12, 11, 2);
    line(p, 6.1, 2.8, 6.1, 13.2);
    line(p, 3.8, 5.5, 4.7, 5.5);
    line(p, 3.8, 8, 4.7, 8);
}

void tools(QPainter& p) {
    rounded(p, 1.5, 2, 13, 12, 2);
    line(p, 5, 5, 11, 11);
    circle(p, 4.5, 4.5, 1.5);
    circle(p, 11.5, 11.5, 1.5);
}

void music(QPainter& p) {
    polygon(p, {{3, 6}, {6, 6}, {9.5, 3}, {9.5, 13}, {6, 10}, {3, 10}});
    arc(p, 10, 5.5, 4, 5, -60, 120);
    arc(p, 9, 3.5, 7, 9, -60, 120);
}

}  // namespace

const IconFigureTable& chat_media_icon_figures() {
    static const IconFigureTable table = {
        {"external_link", external_link},
        {"copy", copy},
        {"retry", retry},
        {"thumbs_up", thumbs_up},
        {"thumbs_down", thumbs_down},
        {"attach", attach},
        {"send", send},
        {"stop", stop},
        {"sidebar", sidebar},
        {"tools", tools},
        {"functions", tools},
        {"music", music},
        {"sound", music},
        {"speaker", music},
        {"exit", draw_cross_figure},
    };
    return table;
}

}  // namespace pet::menu
