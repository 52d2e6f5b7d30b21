#include "wallpaper_scenes.h"

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string_view>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "whale.h"

namespace chatwalls {
namespace {

using pet::chat_windows::ChatTheme;

// What every scene gets: the painter over the whole picture, its size,
// the theme's accent and the focus box in pixels.
struct Canvas {
    QPainter& p;
    double w;
    double h;
    QColor accent;
    QRectF focus;
    std::mt19937 rng;

    double random(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(rng);
    }
    QPointF at(double fx, double fy) const { return {w * fx, h * fy}; }
};

QColor with_alpha(QColor colour, int alpha) {
    colour.setAlpha(alpha);
    return colour;
}

QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

void vertical_gradient(Canvas& c, std::initializer_list<std::pair<double, QColor>> stops) {
    QLinearGradient g(0, 0, 0, c.h);
    for (const auto& [at, colour] : stops) {
        g.setColorAt(at, colour);
    }
    c.p.fillRect(QRectF(0, 0, c.w, c.h), g);
}

void glow(Canvas& c, QPointF centre, double radius, const QColor& colour) {
    QRadialGradient g(centre, radius);
    g.setColorAt(0, colour);
    g.setColorAt(1, with_alpha(colour, 0));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(g);
    c.p.drawEllipse(centre, radius, radius);
}

void sparkle(Canvas& c, QPointF centre, double r, const QColor& colour) {
    QPainterPath path;
    path.moveTo(centre + QPointF(0, -r));
    path.quadTo(centre, centre + QPointF(r, 0));
    path.quadTo(centre, centre + QPointF(0, r));
    path.quadTo(centre, centre + QPointF(-r, 0));
    path.quadTo(centre, centre + QPointF(0, -r));
    c.p.fillPath(path, colour);
}

void scatter_sparkles(Canvas& c, int count, const QRectF& area, double max_r,
                      const QColor& colour) {
    for (int i = 0; i < count; ++i) {
        const QPointF point(c.random(area.left(), area.right()),
                            c.random(area.top(), area.bottom()));
        sparkle(c, point, c.random(max_r * 0.3, max_r), with_alpha(colour, int(c.random(90, 230))));
    }
}

void bubbles(Canvas& c, int count, const QRectF& area, double max_r) {
    for (int i = 0; i < count; ++i) {
        const QPointF centre(c.random(area.left(), area.right()),
                             c.random(area.top(), area.bottom()));
        const double r = c.random(max_r * 0.25, max_r);
        c.p.setPen(QPen(QColor(255, 255, 255, 190), std::max(1.5, r * 0.1)));
        c.p.setBrush(QColor(255, 255, 255, 40));
        c.p.drawEllipse(centre, r, r);
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(QColor(255, 255, 255, 180));
        c.p.drawEllipse(centre + QPointF(-r * 0.35, -r * 0.35), r * 0.2, r * 0.2);
    }
}

// A soft band across the picture, like an aurora or a veil's fold.
void ribbon(Canvas& c, double y, double amplitude, double thickness, double phase,
            const QColor& colour, double x0 = 0.0, double x1 = -1.0) {
    if (x1 < 0) {
        x1 = c.w;
    }
    QPainterPath band;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const double x = x0 + (x1 - x0) * i / steps;
        const double top = y + amplitude * std::sin(phase + x / c.w * 2.6 * M_PI);
        i == 0 ? band.moveTo(x, top) : band.lineTo(x, top);
    }
    for (int i = steps; i >= 0; --i) {
        const double x = x0 + (x1 - x0) * i / steps;
        const double bottom =
            y + thickness + amplitude * 0.8 * std::sin(phase + 0.7 + x / c.w * 2.6 * M_PI);
        band.lineTo(x, bottom);
    }
    band.closeSubpath();
    QLinearGradient g(0, y - amplitude, 0, y + thickness + amplitude);
    g.setColorAt(0, with_alpha(colour, 0));
    g.setColorAt(0.5, colour);
    g.setColorAt(1, with_alpha(colour, 0));
    c.p.fillPath(band, g);
}

// A whale that fills `share` of the focus box's width at its centre.
void whale_in_focus(Canvas& c, const QColor& body, double share, QPointF shift = {},
                    bool spout = true) {
    eggpics::WhaleLook look;
    look.body = body;
    look.belly = mix(body, Qt::white, 0.82);
    // The drawn whale is about 1.05 times its size wide.
    const double size = c.focus.width() * share / 1.05;
    const QPointF centre = c.focus.center() + shift + QPointF(-size * 0.14, size * 0.05);
    if (spout) {
        eggpics::draw_spout(c.p, eggpics::whale_blowhole(centre, size, look), size * 0.42,
                            QColor(255, 255, 255, 235));
    }
    eggpics::draw_whale(c.p, centre, size, look);
}

void whale_fantasy(Canvas& c) {
    vertical_gradient(
        c, {{0, QColor(222, 228, 250)}, {0.6, QColor(240, 236, 248)}, {1, QColor(252, 244, 234)}});
    for (int i = 0; i < 14; ++i) {
        glow(c, c.at(c.random(0, 1), c.random(0, 1)), c.w * c.random(0.04, 0.12),
             with_alpha(i % 2 ? QColor(255, 206, 226) : mix(c.accent, Qt::white, 0.55), 90));
    }
    ribbon(c, c.h * 0.28, c.h * 0.06, c.h * 0.1, 0.3, with_alpha(c.accent, 70));
    ribbon(c, c.h * 0.4, c.h * 0.05, c.h * 0.07, 1.9, with_alpha(QColor(255, 190, 220), 70));
    glow(c, c.focus.center(), c.focus.width() * 0.62,
         with_alpha(mix(c.accent, Qt::white, 0.7), 170));
    scatter_sparkles(c, 60, QRectF(0, 0, c.w, c.h * 0.8), c.h * 0.018, Qt::white);
    whale_in_focus(c, mix(c.accent, Qt::white, 0.12), 0.78);
    bubbles(c, 18, c.focus.adjusted(0, c.focus.height() * 0.55, 0, 0), c.h * 0.025);
}

void star_sea_dress(Canvas& c) {
    vertical_gradient(
        c, {{0, QColor(236, 240, 252)}, {0.55, QColor(222, 230, 248)}, {1, QColor(246, 242, 252)}});
    scatter_sparkles(c, 140, QRectF(0, 0, c.w, c.h), c.h * 0.012, mix(c.accent, Qt::white, 0.3));
    scatter_sparkles(c, 40, QRectF(0, 0, c.w, c.h), c.h * 0.016, QColor(236, 196, 110));
    // The whale's skirt: folds of starry sea falling from the whale.
    const QPointF top = c.focus.center() + QPointF(0, c.focus.height() * 0.05);
    for (int i = 0; i < 7; ++i) {
        const double spread = c.focus.width() * (0.18 + 0.11 * i);
        QPainterPath fold;
        fold.moveTo(top + QPointF(-c.focus.width() * 0.08, 0));
        fold.cubicTo(top + QPointF(-spread * 0.6, c.h * 0.2), top + QPointF(-spread, c.h * 0.3),
                     QPointF(top.x() - spread * 0.9, c.h));
        fold.lineTo(QPointF(top.x() + spread * 0.9, c.h));
        fold.cubicTo(top + QPointF(spread, c.h * 0.3), top + QPointF(spread * 0.6, c.h * 0.2),
                     top + QPointF(c.focus.width() * 0.08, 0));
        fold.closeSubpath();
        QLinearGradient g(0, top.y(), 0, c.h);
        g.setColorAt(0, with_alpha(c.accent, 60));
        g.setColorAt(1, with_alpha(mix(c.accent, QColor(160, 120, 220), 0.4), 18));
        c.p.fillPath(fold, g);
    }
    scatter_sparkles(c, 50, QRectF(c.focus.left(), top.y(), c.focus.width(), c.h - top.y()),
                     c.h * 0.012, Qt::white);
    glow(c, c.focus.center() - QPointF(0, c.focus.height() * 0.12), c.focus.width() * 0.5,
         QColor(255, 255, 255, 150));
    whale_in_focus(c, c.accent, 0.72, QPointF(0, -c.focus.height() * 0.14));
}

void whale_mother(Canvas& c) {
    vertical_gradient(
        c, {{0, QColor(252, 244, 226)}, {0.6, QColor(248, 240, 240)}, {1, QColor(238, 236, 250)}});
    glow(c, c.at(0.5, 0.18), c.w * 0.28, with_alpha(mix(c.accent, Qt::white, 0.35), 190));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(mix(c.accent, Qt::white, 0.45));
    c.p.drawEllipse(c.at(0.5, 0.18), c.h * 0.07, c.h * 0.07);
    for (int i = 0; i < 5; ++i) {
        ribbon(c, c.h * (0.66 + 0.06 * i), c.h * 0.02, c.h * 0.05, i * 1.3,
               with_alpha(QColor(150, 170, 220), 45));
    }
    scatter_sparkles(c, 50, QRectF(0, 0, c.w, c.h * 0.6), c.h * 0.016, c.accent);
    const QColor body(96, 128, 196);
    whale_in_focus(c, body, 0.72, QPointF(-c.focus.width() * 0.06, -c.focus.height() * 0.06),
                   false);
    eggpics::WhaleLook baby;
    baby.body = body.lighter(125);
    baby.belly = mix(body, Qt::white, 0.85);
    const double size = c.focus.width() * 0.26;
    eggpics::draw_whale(c.p,
                        c.focus.center() + QPointF(c.focus.width() * 0.26, c.focus.height() * 0.24),
                        size, baby);
    bubbles(c, 14, c.focus.adjusted(0, c.focus.height() * 0.5, 0, 0), c.h * 0.02);
}

void whale_song(Canvas& c) {
    vertical_gradient(
        c, {{0, QColor(236, 244, 252)}, {0.5, QColor(220, 234, 248)}, {1, QColor(206, 226, 244)}});
    const QPointF source = c.focus.center();
    c.p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 12; ++i) {
        const double r = c.focus.width() * 0.32 + i * c.w * 0.055;
        c.p.setPen(QPen(with_alpha(c.accent, std::max(20, 120 - i * 8)), c.h * 0.004));
        c.p.drawArc(QRectF(source.x() - r, source.y() - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
    for (int i = 0; i < 10; ++i) {
        const QPointF note(c.random(c.w * 0.5, c.w * 0.95), c.random(c.h * 0.15, c.h * 0.8));
        const double s = c.h * c.random(0.02, 0.035);
        c.p.setPen(QPen(with_alpha(c.accent, 150), s * 0.18));
        c.p.drawLine(note, note - QPointF(0, s * 2.2));
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(with_alpha(c.accent, 150));
        c.p.drawEllipse(note - QPointF(s * 0.45, 0), s * 0.55, s * 0.42);
        c.p.setBrush(Qt::NoBrush);
    }
    glow(c, source, c.focus.width() * 0.55, QColor(255, 255, 255, 160));
    whale_in_focus(c, mix(c.accent, QColor(40, 70, 140), 0.35), 0.8, {}, false);
    bubbles(c, 16, c.focus, c.h * 0.02);
}

void blue_veil(Canvas& c) {
    vertical_gradient(c, {{0, QColor(244, 247, 252)}, {1, QColor(228, 235, 248)}});
    glow(c, c.focus.center(), c.focus.width() * 0.75,
         with_alpha(mix(c.accent, Qt::white, 0.7), 150));
    // Hanging folds of a veil, denser inside the focus box.
    for (int i = 0; i < 16; ++i) {
        const double x = c.focus.left() + c.focus.width() * (i + 0.5) / 16.0;
        const double sway = c.focus.width() * c.random(0.03, 0.08);
        QPainterPath fold;
        const double half = c.focus.width() * c.random(0.03, 0.07);
        fold.moveTo(x - half, c.focus.top());
        fold.cubicTo(x - half + sway, c.focus.top() + c.focus.height() * 0.35, x - half - sway,
                     c.focus.top() + c.focus.height() * 0.7, x - half * 2 + sway, c.focus.bottom());
        fold.lineTo(x + half * 2 + sway, c.focus.bottom());
        fold.cubicTo(x + half - sway, c.focus.top() + c.focus.height() * 0.7, x + half + sway,
                     c.focus.top() + c.focus.height() * 0.35, x + half, c.focus.top());
        fold.closeSubpath();
        QLinearGradient g(0, c.focus.top(), 0, c.focus.bottom());
        g.setColorAt(0, with_alpha(c.accent, int(c.random(40, 90))));
        g.setColorAt(1, with_alpha(mix(c.accent, Qt::white, 0.5), 15));
        c.p.fillPath(fold, g);
    }
    c.p.setPen(QPen(with_alpha(c.accent, 170), c.h * 0.006));
    c.p.drawLine(QPointF(c.focus.left(), c.focus.top()), QPointF(c.focus.right(), c.focus.top()));
    // A crescent moon behind the veil.
    const QPointF moon = c.focus.center() - QPointF(0, c.focus.height() * 0.12);
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(QColor(255, 250, 236, 230));
    c.p.drawEllipse(moon, c.h * 0.1, c.h * 0.1);
    c.p.setBrush(with_alpha(mix(c.accent, Qt::white, 0.78), 255));
    c.p.drawEllipse(moon + QPointF(c.h * 0.045, -c.h * 0.02), c.h * 0.09, c.h * 0.09);
    scatter_sparkles(c, 60, c.focus, c.h * 0.014, Qt::white);
    ribbon(c, c.h * 0.55, c.h * 0.05, c.h * 0.05, 0.8, with_alpha(c.accent, 40), 0, c.focus.left());
}

void harbor(Canvas& c) {
    const double horizon = c.h * 0.62;
    vertical_gradient(c, {{0, QColor(255, 234, 214)},
                          {0.45, QColor(255, 206, 170)},
                          {0.62, mix(c.accent, Qt::white, 0.45)},
                          {1, QColor(246, 214, 206)}});
    const QPointF sun(c.focus.center().x(), horizon - c.h * 0.08);
    glow(c, sun, c.w * 0.25, with_alpha(mix(c.accent, QColor(255, 240, 200), 0.5), 200));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(mix(c.accent, QColor(255, 236, 190), 0.45));
    c.p.drawEllipse(sun, c.h * 0.09, c.h * 0.09);
    // Sea below the horizon with the sun's path on it.
    QLinearGradient sea(0, horizon, 0, c.h);
    sea.setColorAt(0, QColor(250, 198, 170));
    sea.setColorAt(1, QColor(232, 196, 204));
    c.p.fillRect(QRectF(0, horizon, c.w, c.h - horizon), sea);
    for (int i = 0; i < 14; ++i) {
        const double y = horizon + c.h * 0.02 * (i + 1);
        const double half = c.h * (0.1 - 0.004 * i) * (1 + (i % 3) * 0.3);
        c.p.setBrush(QColor(255, 244, 220, 170 - i * 8));
        c.p.drawRoundedRect(QRectF(sun.x() - half, y, half * 2, c.h * 0.006), 3, 3);
    }
    const QColor silhouette(120, 84, 92);
    // Lighthouse on a breakwater at the right of the box.
    const double base_x = c.focus.left() + c.focus.width() * 0.82;
    c.p.setBrush(silhouette);
    c.p.drawRect(QRectF(c.focus.left() + c.focus.width() * 0.55, horizon - c.h * 0.015,
                        c.focus.width() * 0.45, c.h * 0.03));
    QPainterPath tower;
    tower.moveTo(base_x - c.h * 0.035, horizon);
    tower.lineTo(base_x - c.h * 0.022, horizon - c.h * 0.3);
    tower.lineTo(base_x + c.h * 0.022, horizon - c.h * 0.3);
    tower.lineTo(base_x + c.h * 0.035, horizon);
    tower.closeSubpath();
    c.p.fillPath(tower, silhouette);
    c.p.drawRect(QRectF(base_x - c.h * 0.03, horizon - c.h * 0.36, c.h * 0.06, c.h * 0.06));
    glow(c, QPointF(base_x, horizon - c.h * 0.33), c.h * 0.08, QColor(255, 236, 170, 220));
    // Boats in the harbour.
    for (int i = 0; i < 3; ++i) {
        const double x = c.focus.left() + c.focus.width() * (0.12 + 0.2 * i);
        const double s = c.h * (0.05 - 0.01 * i);
        const double y = horizon + c.h * (0.1 - 0.03 * i);
        QPainterPath hull;
        hull.moveTo(x - s * 1.6, y);
        hull.lineTo(x + s * 1.6, y);
        hull.lineTo(x + s * 1.1, y + s * 0.5);
        hull.lineTo(x - s * 1.1, y + s * 0.5);
        hull.closeSubpath();
        c.p.fillPath(hull, silhouette);
        QPainterPath sail;
        sail.moveTo(x, y - s * 2.6);
        sail.lineTo(x + s * 1.2, y - s * 0.2);
        sail.lineTo(x, y - s * 0.2);
        sail.closeSubpath();
        c.p.fillPath(sail, silhouette.lighter(130));
    }
    for (int i = 0; i < 6; ++i) {
        const QPointF gull(c.random(c.focus.left(), c.focus.right()),
                           c.random(c.h * 0.12, c.h * 0.35));
        const double s = c.h * c.random(0.012, 0.022);
        QPainterPath wings;
        wings.moveTo(gull - QPointF(s, 0));
        wings.quadTo(gull - QPointF(s * 0.5, s * 0.6), gull);
        wings.quadTo(gull + QPointF(s * 0.5, -s * 0.6), gull + QPointF(s, 0));
        c.p.setPen(QPen(silhouette, s * 0.18));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawPath(wings);
    }
}

void cyber_night(Canvas& c) {
    vertical_gradient(c,
                      {{0, QColor(6, 8, 22)}, {0.6, QColor(18, 20, 52)}, {1, QColor(8, 10, 26)}});
    glow(c, c.at(0.5, 0.45), c.w * 0.35, QColor(120, 40, 160, 70));
    const QColor magenta(255, 61, 240);
    const double ground = c.h * 0.78;
    // Perspective grid on the ground.
    c.p.setPen(QPen(with_alpha(c.accent, 80), 1.5));
    for (int i = -20; i <= 20; ++i) {
        c.p.drawLine(QPointF(c.w / 2 + i * c.w * 0.02, ground),
                     QPointF(c.w / 2 + i * c.w * 0.12, c.h));
    }
    for (int i = 0; i < 8; ++i) {
        const double y = ground + (c.h - ground) * std::pow(i / 8.0, 1.8);
        c.p.drawLine(QPointF(0, y), QPointF(c.w, y));
    }
    // Skyline: far buildings dim, near buildings with lit windows.
    auto building = [&](double x, double width, double height, const QColor& fill, bool lit) {
        const QRectF r(x, ground - height, width, height);
        c.p.setPen(Qt::NoPen);
        c.p.fillRect(r, fill);
        if (!lit) {
            return;
        }
        for (double wy = r.top() + c.h * 0.02; wy < r.bottom() - c.h * 0.02; wy += c.h * 0.03) {
            for (double wx = r.left() + width * 0.12; wx < r.right() - width * 0.12;
                 wx += width * 0.2) {
                if (c.random(0, 1) < 0.45) {
                    c.p.fillRect(QRectF(wx, wy, width * 0.08, c.h * 0.012),
                                 with_alpha(c.random(0, 1) < 0.7 ? c.accent : QColor(255, 210, 120),
                                            int(c.random(90, 220))));
                }
            }
        }
    };
    for (double x = 0; x < c.w; x += c.w * 0.035) {
        building(x, c.w * c.random(0.03, 0.05), c.h * c.random(0.15, 0.4), QColor(22, 26, 60),
                 false);
    }
    for (double x = -c.w * 0.02; x < c.w; x += c.w * 0.075) {
        if (x > c.focus.left() + c.focus.width() * 0.3 &&
            x < c.focus.right() - c.focus.width() * 0.3) {
            continue;
        }
        building(x, c.w * c.random(0.045, 0.07), c.h * c.random(0.22, 0.5), QColor(12, 14, 34),
                 true);
    }
    // The tower in the middle of the focus box, outlined in neon.
    const double tx = c.focus.center().x();
    const double top = c.focus.top() + c.focus.height() * 0.05;
    QPainterPath tower;
    tower.moveTo(tx - c.w * 0.06, ground);
    tower.lineTo(tx - c.w * 0.035, top + c.h * 0.12);
    tower.lineTo(tx, top);
    tower.lineTo(tx + c.w * 0.035, top + c.h * 0.12);
    tower.lineTo(tx + c.w * 0.06, ground);
    tower.closeSubpath();
    c.p.fillPath(tower, QColor(14, 18, 44));
    for (int pass = 0; pass < 3; ++pass) {
        c.p.setPen(QPen(with_alpha(c.accent, pass == 2 ? 255 : 50), c.h * (0.016 - pass * 0.006)));
        c.p.setBrush(Qt::NoBrush);
        c.p.drawPath(tower);
    }
    for (int i = 0; i < 6; ++i) {
        const double y = top + c.h * 0.16 + i * (ground - top - c.h * 0.2) / 6.0;
        c.p.setPen(QPen(with_alpha(i % 2 ? magenta : c.accent, 200), c.h * 0.004));
        const double half = c.w * (0.03 + 0.004 * i);
        c.p.drawLine(QPointF(tx - half, y), QPointF(tx + half, y));
    }
    glow(c, QPointF(tx, top), c.h * 0.08, with_alpha(magenta, 200));
    // Neon signs on the near buildings at the edges of the box.
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(with_alpha(magenta, 200));
    c.p.drawRoundedRect(
        QRectF(c.focus.left() + c.focus.width() * 0.1, c.h * 0.45, c.w * 0.012, c.h * 0.14), 6, 6);
    c.p.setBrush(with_alpha(c.accent, 210));
    c.p.drawRoundedRect(
        QRectF(c.focus.right() - c.focus.width() * 0.12, c.h * 0.4, c.w * 0.05, c.h * 0.02), 6, 6);
    scatter_sparkles(c, 40, QRectF(0, 0, c.w, c.h * 0.35), c.h * 0.008, QColor(200, 230, 255));
}

void digital_diva(Canvas& c) {
    vertical_gradient(
        c, {{0, QColor(238, 250, 248)}, {0.55, QColor(232, 244, 252)}, {1, QColor(222, 238, 252)}});
    // Equalizer bars along the bottom.
    c.p.setPen(Qt::NoPen);
    const int bars = 48;
    for (int i = 0; i < bars; ++i) {
        const double x = c.w * i / bars;
        const double height =
            c.h * (0.08 + 0.22 * std::pow(std::sin(i * 0.45) * 0.5 + 0.5, 2) * c.random(0.6, 1.0));
        c.p.setBrush(with_alpha(mix(c.accent, QColor(60, 220, 200), double(i) / bars), 70));
        c.p.drawRoundedRect(QRectF(x + c.w * 0.004, c.h - height, c.w / bars - c.w * 0.008, height),
                            6, 6);
    }
    const QPointF centre = c.focus.center();
    glow(c, centre, c.focus.width() * 0.55, with_alpha(mix(c.accent, Qt::white, 0.5), 170));
    c.p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        c.p.setPen(QPen(with_alpha(c.accent, 140 - i * 35), c.h * 0.006));
        const double r = c.h * (0.26 + 0.06 * i);
        c.p.drawEllipse(centre, r, r);
    }
    // Headphones around a microphone.
    const double r = c.h * 0.18;
    c.p.setPen(QPen(c.accent, c.h * 0.03, Qt::SolidLine, Qt::RoundCap));
    c.p.drawArc(QRectF(centre.x() - r, centre.y() - r * 1.1, 2 * r, 2 * r), 20 * 16, 140 * 16);
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.accent);
    c.p.drawRoundedRect(QRectF(centre.x() - r * 1.12, centre.y() - r * 0.3, r * 0.32, r * 0.7), 14,
                        14);
    c.p.drawRoundedRect(QRectF(centre.x() + r * 0.8, centre.y() - r * 0.3, r * 0.32, r * 0.7), 14,
                        14);
    QLinearGradient head(centre.x(), centre.y() - r * 0.6, centre.x(), centre.y() + r * 0.2);
    head.setColorAt(0, mix(c.accent, Qt::white, 0.5));
    head.setColorAt(1, c.accent);
    c.p.setBrush(head);
    c.p.drawRoundedRect(QRectF(centre.x() - r * 0.28, centre.y() - r * 0.7, r * 0.56, r * 0.9),
                        r * 0.28, r * 0.28);
    c.p.setPen(QPen(c.accent.darker(130), c.h * 0.012, Qt::SolidLine, Qt::RoundCap));
    c.p.setBrush(Qt::NoBrush);
    c.p.drawArc(QRectF(centre.x() - r * 0.42, centre.y() - r * 0.4, r * 0.84, r * 0.84), 200 * 16,
                140 * 16);
    c.p.drawLine(centre + QPointF(0, r * 0.44), centre + QPointF(0, r * 0.85));
    c.p.drawLine(centre + QPointF(-r * 0.25, r * 0.85), centre + QPointF(r * 0.25, r * 0.85));
    // Notes and sparkles around it.
    for (int i = 0; i < 12; ++i) {
        const double angle = i * 2 * M_PI / 12 + 0.3;
        const QPointF note =
            centre + QPointF(std::cos(angle) * c.h * 0.38 * 1.3, std::sin(angle) * c.h * 0.38);
        const double s = c.h * 0.022;
        c.p.setPen(QPen(with_alpha(c.accent, 170), s * 0.2));
        c.p.drawLine(note, note - QPointF(-s * 0.45, s * 2));
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(with_alpha(i % 3 ? c.accent : QColor(60, 200, 190), 170));
        c.p.drawEllipse(note, s * 0.55, s * 0.42);
        c.p.setBrush(Qt::NoBrush);
    }
    scatter_sparkles(c, 50, c.focus, c.h * 0.014, QColor(255, 255, 255));
}

void summer_glass(Canvas& c) {
    const double horizon = c.h * 0.58;
    vertical_gradient(c, {{0, QColor(226, 246, 250)},
                          {0.58, QColor(246, 252, 250)},
                          {0.6, mix(c.accent, Qt::white, 0.6)},
                          {1, mix(c.accent, Qt::white, 0.4)}});
    glow(c, c.at(0.82, 0.12), c.w * 0.2, QColor(255, 250, 220, 200));
    for (int i = 0; i < 6; ++i) {
        ribbon(c, horizon + c.h * 0.05 * (i + 1), c.h * 0.01, c.h * 0.012, i * 0.9,
               QColor(255, 255, 255, 140));
    }
    // Glass marbles in the middle: tinted spheres with a bright edge.
    const QColor tints[] = {c.accent, QColor(120, 200, 230), QColor(150, 220, 200),
                            QColor(250, 190, 160), QColor(170, 190, 240)};
    for (int i = 0; i < 9; ++i) {
        const double angle = i * 2 * M_PI / 9;
        const double ring = i == 0 ? 0.0 : 0.3;
        const QPointF centre =
            c.focus.center() + QPointF(std::cos(angle) * c.focus.width() * ring * 0.7,
                                       std::sin(angle) * c.focus.height() * ring);
        const double r = c.focus.height() * (i == 0 ? 0.2 : c.random(0.08, 0.13));
        const QColor tint = tints[i % 5];
        QRadialGradient g(centre - QPointF(r * 0.35, r * 0.35), r * 1.3);
        g.setColorAt(0, QColor(255, 255, 255, 230));
        g.setColorAt(0.35, with_alpha(mix(tint, Qt::white, 0.35), 170));
        g.setColorAt(1, with_alpha(tint, 210));
        c.p.setPen(QPen(QColor(255, 255, 255, 200), std::max(2.0, r * 0.05)));
        c.p.setBrush(g);
        c.p.drawEllipse(centre, r, r);
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(QColor(255, 255, 255, 220));
        c.p.drawEllipse(centre + QPointF(-r * 0.4, -r * 0.45), r * 0.18, r * 0.11);
    }
    bubbles(c, 30, c.focus, c.h * 0.03);
    scatter_sparkles(c, 40, QRectF(0, horizon, c.w, c.h - horizon), c.h * 0.014, Qt::white);
}

using Scene = std::function<void(Canvas&)>;

const std::map<std::string_view, Scene>& scenes() {
    static const std::map<std::string_view, Scene> all = {
        {"whale", whale_fantasy},     {"whale-v2", star_sea_dress},   {"whale-mom", whale_mother},
        {"whale-song", whale_song},   {"blue-veil", blue_veil},       {"harbor", harbor},
        {"cyber-night", cyber_night}, {"digital-diva", digital_diva}, {"summer", summer_glass},
    };
    return all;
}

}  // namespace

QImage draw_wallpaper(const ChatTheme& theme, QSize size) {
    const auto found = scenes().find(theme.id);
    if (found == scenes().end()) {
        return {};
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    Canvas canvas{
        painter,
        w,
        h,
        QColor(QString::fromUtf8(theme.accent.data(), theme.accent.size())),
        QRectF(theme.focus.x * w, theme.focus.y * h, theme.focus.w * w, theme.focus.h * h),
        std::mt19937(static_cast<unsigned>(std::hash<std::string_view>{}(theme.id)))};
    found->second(canvas);
    painter.end();
    return image;
}

}  // namespace chatwalls
