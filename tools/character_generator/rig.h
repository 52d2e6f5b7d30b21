// The character rig: turns a Pose into transforms and draws the girl with
// her props in layers (behind her, held between body and arms, in front).
#pragma once

#include <functional>

#include <QPainter>
#include <QTransform>

#include "pose.h"

namespace chargen {

// Canvas geometry of every frame.
inline constexpr int CANVAS_W = 640;
inline constexpr int CANVAS_H = 360;
inline constexpr double FEET_Y = 330.0;
inline constexpr double CENTRE_X = 320.0;

// Body-space landmarks (origin between the feet, y grows downwards).
inline constexpr double HIP_Y = -34;
inline constexpr double WAIST_Y = -76;
inline constexpr double SHOULDER_Y = -94;
inline constexpr double NECK_Y = -100;
inline const QPointF HEAD_FROM_NECK{3, -48};

struct Skeleton {
    QTransform body;         // body space -> canvas
    QTransform head;         // head space (origin at the head's centre) -> canvas
    QPointF hand_l, hand_r;  // canvas
    bool back_view = false;

    QPointF body_point(QPointF p) const { return body.map(p); }
    QPointF head_point(QPointF p) const { return head.map(p); }
};

using Layer = std::function<void(QPainter&, const Skeleton&)>;

struct Scene {
    Pose pose;
    Layer back;   // behind the character
    Layer mid;    // over body and head, under the arms (things held in the hands)
    Layer front;  // over everything
};

Skeleton make_skeleton(const Pose& pose);
void draw_scene(QPainter& p, const Scene& scene);

// Parts, drawn in the coordinate system their name gives.
void draw_back_hair(QPainter& p, const Pose& pose, bool back_view);  // head space
void draw_head_front(QPainter& p, const Pose& pose);                 // head space
void draw_head_back(QPainter& p, const Pose& pose);                  // head space
void draw_face(QPainter& p, const Pose& pose);                       // head space
void draw_face_skin(QPainter& p, const Pose& pose);                  // head space
void draw_brows(QPainter& p, const Pose& pose);                      // head space
void draw_tail(QPainter& p, const Pose& pose);                       // body space
void draw_legs(QPainter& p, const Pose& pose);                       // body space
void draw_dress(QPainter& p, const Pose& pose, bool back_view);      // body space
void draw_arm(QPainter& p, const Pose& pose, bool left);             // body space

}  // namespace chargen
