// Props the animations hold or show. Each draws around a point in canvas
// coordinates; `angle` is in degrees, `s` scales the prop.
#pragma once

#include <QPainter>
#include <QPointF>

namespace chargen::props {

// Runs `draw` with the origin moved to `at`, rotated and scaled.
template <typename F>
void at(QPainter& p, QPointF where, double angle, double s, F&& draw) {
    p.save();
    p.translate(where);
    p.rotate(angle);
    p.scale(s, s);
    draw();
    p.restore();
}

// Toys and tools (props_toys.cpp).
void rubik_cube(QPainter& p, QPointF c, double angle, double twist);
void desk(QPainter& p, QPointF top_centre, double width);
void toy_car(QPainter& p, QPointF c, double wheel_turn);
void water_gun(QPainter& p, QPointF grip, double angle);
void violin(QPainter& p, QPointF c, double angle);
void violin_bow(QPainter& p, QPointF grip, double angle);
void hand_mirror(QPainter& p, QPointF grip, double angle, double shine);
void glow_stick(QPainter& p, QPointF grip, double angle, const QColor& colour);
void game_controller(QPainter& p, QPointF c, double angle, double shake);
void balloon(QPainter& p, QPointF c, double r, QPointF string_end, const QColor& colour);
void notebook(QPainter& p, QPointF c, double angle, double written);
void pen(QPainter& p, QPointF tip, double angle);
void laptop(QPainter& p, QPointF base_centre, double lines, double glow);
void kite(QPainter& p, QPointF c, double angle);
void round_fan(QPainter& p, QPointF grip, double angle);
void thought_bubble(QPainter& p, QPointF c, double r, QPointF from, double alpha);
void crystal_orb(QPainter& p, QPointF c, double r);
void shards(QPainter& p, QPointF c, double spread, double alpha);
void pillow(QPainter& p, QPointF c, double w);

// Food (props_food.cpp).
void cookie(QPainter& p, QPointF c, double r, double bitten);
void rice_bowl(QPainter& p, QPointF c, double fill);
void chopsticks(QPainter& p, QPointF grip, double angle, bool with_food);
void chips_bag(QPainter& p, QPointF c, double angle);
void chip(QPainter& p, QPointF c, double angle, double s);
void token_coin(QPainter& p, QPointF c, double r, double glow);
void toast(QPainter& p, QPointF c, double angle, double bitten);
void milk_glass(QPainter& p, QPointF c, double level);
void bento(QPainter& p, QPointF c);
void ramen_bowl(QPainter& p, QPointF c, double steam_phase);
void ice_cream(QPainter& p, QPointF grip, double angle, double melt, double licked);
void mooncake(QPainter& p, QPointF c, double r, double bitten);
void steam(QPainter& p, QPointF c, double phase, double alpha);

// Nature and creatures (props_nature.cpp).
void blue_whale(QPainter& p, QPointF c, double s, double tail_phase, bool facing_right);
void bird(QPainter& p, QPointF c, double s, double flap, bool facing_right);
void fish(QPainter& p, QPointF c, double s, double wiggle, bool facing_right, const QColor& colour);
void bunny(QPainter& p, QPointF c, double s, bool facing_right);
void kitten(QPainter& p, QPointF c, double s, double tail_phase);
void leaf(QPainter& p, QPointF c, double angle, double s, const QColor& colour);
void moon(QPainter& p, QPointF c, double r, double glow);
void snowflake(QPainter& p, QPointF c, double r, double angle);
void snowman(QPainter& p, QPointF base, double build, double melt);
void water_drops(QPainter& p, QPointF c, double spread, double alpha);

}  // namespace chargen::props
