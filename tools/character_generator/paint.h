// Small drawing helpers shared by the rig and the props: one outline
// style, a palette, and shapes that every prop needs.
#pragma once

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPainterPath>

namespace chargen {

namespace palette {
inline const QColor OUTLINE{52, 46, 86, 235};
inline const QColor SKIN{255, 236, 224};
inline const QColor SKIN_SHADE{247, 203, 188};
inline const QColor HAIR{62, 96, 178};
inline const QColor HAIR_DARK{36, 58, 120};
inline const QColor HAIR_LIGHT{128, 170, 236};
inline const QColor DRESS{48, 98, 184};
inline const QColor DRESS_DARK{30, 66, 138};
inline const QColor WHITE{255, 255, 255};
inline const QColor WHITE_SHADE{214, 226, 244};
inline const QColor TAIL{66, 130, 214};
inline const QColor TAIL_BELLY{206, 232, 255};
inline const QColor IRIS_TOP{26, 56, 138};
inline const QColor IRIS_BOTTOM{86, 196, 246};
inline const QColor PUPIL{16, 28, 72};
inline const QColor BLUSH{255, 128, 150};
inline const QColor SHOE{44, 48, 84};
inline const QColor MOUTH{176, 56, 74};
inline const QColor TONGUE{255, 140, 150};
}  // namespace palette

// Shifts the hue of a colour (the outfit colour change).
QColor hue_shifted(const QColor& c, double degrees);
QColor with_alpha(QColor c, double alpha);

// Fills a path and strokes it with the soft outline.
void fill_outlined(QPainter& p, const QPainterPath& path, const QBrush& fill,
                   double outline_width = 2.2);
QPainterPath ellipse_path(QPointF centre, double rx, double ry);
QPainterPath circle_path(QPointF centre, double r);
QPainterPath rounded_rect_path(const QRectF& r, double radius);

// A thick rounded stroke with the outline around it (limbs, strings).
void outlined_stroke(QPainter& p, const QPainterPath& path, double width, const QColor& colour,
                     double outline_width = 2.2);

QLinearGradient vertical_gradient(double y1, double y2, const QColor& top, const QColor& bottom);
QRadialGradient radial_gradient(QPointF centre, double r, const QColor& inner, const QColor& outer);

// Decorations used by several animations.
void draw_sparkle(QPainter& p, QPointF c, double r, const QColor& colour, double alpha = 1);
void draw_heart(QPainter& p, QPointF c, double size, const QColor& colour, double alpha = 1);
void draw_note(QPainter& p, QPointF c, double size, const QColor& colour, double alpha = 1,
               bool double_note = false);
void draw_bubble(QPainter& p, QPointF c, double r, double alpha = 1);
void draw_sweat(QPainter& p, QPointF c, double size, double alpha = 1);
void draw_anger_mark(QPainter& p, QPointF c, double size, double alpha = 1);
void draw_exclaim(QPainter& p, QPointF c, double size, double alpha = 1);
void draw_question(QPainter& p, QPointF c, double size, double alpha = 1);
void draw_puff(QPainter& p, QPointF c, double r, const QColor& colour, double alpha = 1);
void draw_motion_lines(QPainter& p, QPointF c, double r, double angle_deg, int count,
                       double alpha = 1);
void draw_letter_z(QPainter& p, QPointF c, double size, double alpha = 1);

}  // namespace chargen
