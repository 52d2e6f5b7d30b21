// The figures of panels, lists and editing tools.
#include "pet/menu/vector_icon_figures.h"
#include "pet/menu/vector_icon_strokes.h"

namespace pet::menu {
namespace {

using namespace strokes;

void template_panels(QPainter& p) {
    rounded(p, 1.5, 2, 5, 12, 1);
    rounded(p, 8, 2, 6.5, 5, 1);
    rounded(p, 8, 8.5, 6.5, 5.5, 1);
}

void launcher(QPainter& p) {
    rounded(p, 2, 2, 12, 12, 2);
    circle(p, 5, 5, 1.15);
    circle(p, 11, 5, 1.15);
    circle(p, 5, 11, 1.15);
    circle(p, 11, 11, 1.15);
}

void island(QPainter& p) {
    rounded(p, 1.5, 4.2, 13, 7.6, 3.8);
    InkFill fill(p);
    circle(p, 11.2, 8, 1.15);
}

void automation(QPainter& p) {
    circle(p, 3.5, 3.8, 2);
    circle(p, 3.5, 12.2, 2);
    circle(p, 12.5, 8, 2);
    line(p, 4, 4, 11.8, 7.8);
    line(p, 4, 12, 11.8, 8.2);
}

void todo(QPainter& p) {
    rounded(p, 2, 2, 12, 12, 2);
    polyline(p, {{4.4, 5.6}, {5.6, 6.8}, {7.4, 4.8}});
    polyline(p, {{4.4, 10.2}, {5.6, 11.4}, {7.4, 9.4}});
    line(p, 9.2, 5.8, 11.8, 5.8);
    line(p, 9.2, 10.4, 11.8, 10.4);
}

void appearance(QPainter& p) {
    circle(p, 8, 8, 5.8);
    arc(p, 4, 4, 8, 8, 90, 180);
    line(p, 8, 2.2, 8, 13.8);
}

void back(QPainter& p) {
    line(p, 13.5, 8, 3, 8);
    line(p, 3, 8, 7, 4);
    line(p, 3, 8, 7, 12);
}

void save(QPainter& p) {
    rounded(p, 2.7, 2.2, 10.6, 11.6, 1.3);
    polyline(p, {{5.9, 2.2}, {5.9, 6.3}, {10.1, 6.3}, {10.1, 2.2}});
    rounded(p, 5.3, 9.9, 5.4, 3.9, 0.7);
}

void minimize(QPainter& p) {
    line(p, 3, 11.5, 13, 11.5);
}

void clear(QPainter& p) {
    line(p, 3, 12.5, 13, 12.5);
    line(p, 5, 12.5, 5, 5);
    line(p, 11, 12.5, 11, 5);
    line(p, 3.8, 5, 12.2, 5);
    line(p, 6, 2.8, 10, 2.8);
}

void add(QPainter& p) {
    circle(p, 8, 8, 6);
    line(p, 8, 4.5, 8, 11.5);
    line(p, 4.5, 8, 11.5, 8);
}

void more(QPainter& p) {
    InkFill fill(p);
    circle(p, 4, 8, 0.9);
    circle(p, 8, 8, 0.9);
    circle(p, 12, 8, 0.9);
}

void multi_select(QPainter& p) {
    circle(p, 4, 4.5, 1.5);
    circle(p, 4, 11.5, 1.5);
    line(p, 7.5, 4.5, 13.5, 4.5);
    line(p, 7.5, 11.5, 13.5, 11.5);
}

void edit(QPainter& p) {
    rounded(p, 2.2, 2, 8.3, 11.5, 1.2);
    line(p, 4.2, 5, 8.2, 5);
    line(p, 4.2, 7.4, 7, 7.4);
    InkFill fill(p);
    polygon(p, {{6.8, 12.8}, {7.5, 10.2}, {12.6, 5.1}, {14.2, 6.7}, {9.1, 11.8}});
}

void info(QPainter& p) {
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    point(p, 8, 5);
    line(p, 8, 7.5, 8, 11);
}

}  // namespace

void draw_cross_figure(QPainter& p) {
    line(p, 3, 3, 13, 13);
    line(p, 13, 3, 3, 13);
}

const IconFigureTable& panel_icon_figures() {
    static const IconFigureTable table = {
        {"template", template_panels},
        {"launcher", launcher},
        {"application", launcher},
        {"island", island},
        {"automation", automation},
        {"todo", todo},
        {"appearance", appearance},
        {"back", back},
        {"save", save},
        {"minimize", minimize},
        {"clear", clear},
        {"add", add},
        {"remove", draw_cross_figure},
        {"more", more},
        {"multi_select", multi_select},
        {"rename", edit},
        {"edit", edit},
        {"info", info},
    };
    return table;
}

}  // namespace pet::menu
