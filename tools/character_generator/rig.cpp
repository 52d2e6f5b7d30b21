#include "rig.h"

#include <cmath>

namespace chargen {

Skeleton make_skeleton(const Pose& pose) {
    Skeleton s;
    const double spin = std::cos(pose.spin * M_PI / 180.0);
    s.back_view = spin < 0;
    const double sx = (1.0 + pose.squash * 0.5) * (std::abs(spin) < 0.08 ? 0.08 : std::abs(spin));
    const double sy = 1.0 - pose.squash;
    s.body.translate(CENTRE_X + pose.x, FEET_Y + pose.y);
    s.body.rotate(pose.lean);
    s.body.scale(sx, sy);
    s.head = s.body;
    s.head.translate(0, NECK_Y);
    s.head.rotate(pose.head_tilt);
    s.head.translate(HEAD_FROM_NECK.x(), HEAD_FROM_NECK.y() + pose.head_dy);
    s.hand_l = s.body.map(pose.hand_l);
    s.hand_r = s.body.map(pose.hand_r);
    return s;
}

namespace {

void with_transform(QPainter& p, const QTransform& t, const std::function<void()>& draw) {
    p.save();
    p.setTransform(t, true);
    draw();
    p.restore();
}

bool arm_behind_head(QPointF hand) {
    return hand.y() < -165;
}

}  // namespace

void draw_scene(QPainter& p, const Scene& scene) {
    const Pose& pose = scene.pose;
    const Skeleton s = make_skeleton(pose);
    p.setRenderHint(QPainter::Antialiasing);
    if (scene.back) {
        p.save();
        scene.back(p, s);
        p.restore();
    }
    // Soft ground shadow, shrinking while she is in the air.
    {
        const double lift = std::clamp(-pose.y / 80.0, 0.0, 0.7);
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 50, 90, static_cast<int>(60 * (1 - lift))));
        p.drawEllipse(QPointF(CENTRE_X + pose.x, FEET_Y - 1), 38 * (1 - lift * 0.5), 6);
        p.restore();
    }
    if (!s.back_view) {
        with_transform(p, s.head, [&] { draw_back_hair(p, pose, false); });
        with_transform(p, s.body, [&] {
            draw_tail(p, pose);
            draw_legs(p, pose);
            draw_dress(p, pose, false);
            // Arms raised over the head pass behind it.
            if (arm_behind_head(pose.hand_l)) {
                draw_arm(p, pose, true);
            }
            if (arm_behind_head(pose.hand_r)) {
                draw_arm(p, pose, false);
            }
        });
        with_transform(p, s.head, [&] {
            draw_face(p, pose);
            draw_head_front(p, pose);
            draw_brows(p, pose);
        });
        if (scene.mid) {
            p.save();
            scene.mid(p, s);
            p.restore();
        }
        with_transform(p, s.body, [&] {
            if (!arm_behind_head(pose.hand_l)) {
                draw_arm(p, pose, true);
            }
            if (!arm_behind_head(pose.hand_r)) {
                draw_arm(p, pose, false);
            }
        });
    } else {
        with_transform(p, s.body, [&] {
            draw_arm(p, pose, true);
            draw_arm(p, pose, false);
            draw_legs(p, pose);
            draw_dress(p, pose, true);
        });
        with_transform(p, s.head, [&] { draw_head_back(p, pose); });
        with_transform(p, s.body, [&] { draw_tail(p, pose); });
        if (scene.mid) {
            p.save();
            scene.mid(p, s);
            p.restore();
        }
    }
    if (scene.front) {
        p.save();
        scene.front(p, s);
        p.restore();
    }
}

}  // namespace chargen
