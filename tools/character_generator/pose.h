// The character's skeleton pose: every animation is a function of time that
// returns one of these (plus props). Numbers interpolate; the discrete face
// states switch half way through a blend.
#pragma once

#include <QPointF>

namespace chargen {

enum class Eyes { Open, Happy, Closed, Wide, Angry, Dizzy, Wink, Sparkle, Teary, Focused };
enum class Mouth { Smile, Open, SmallO, Frown, Wavy, Cat, Grin, Chew, Flat, Pout, Yawn };

struct Pose {
    // Whole body, in canvas pixels / degrees. The root is the point between
    // the feet on the ground line; lean rotates about it.
    double x = 0, y = 0;
    double lean = 0;
    double squash = 0;  // > 0 squashes (wider, lower), < 0 stretches
    double spin = 0;    // degrees about the vertical axis (90..270 shows the back)

    // Head: tilt about the neck, face turn (-1 looks back over the shoulder,
    // 0 is the usual three-quarter view to the right, 1 profile right).
    double head_tilt = 0;
    double head_dy = 0;
    double face_turn = 0;
    double look_x = 0, look_y = 0;  // pupils, -1..1
    double eye_open = 1;
    Eyes eyes = Eyes::Open;
    Mouth mouth = Mouth::Smile;
    double mouth_open = 0.5;
    double blush = 0.45;
    double brow = 0;    // -1 worried, +1 angry
    double cheeks = 0;  // puffed cheeks (chewing, blowing)
    double hair_frizz = 0;

    // Limbs in body space (origin at the root, y up is negative).
    QPointF hand_l{-27, -58}, hand_r{27, -58};
    QPointF foot_l{-10, 0}, foot_r{10, 0};
    double hand_open_l = 0, hand_open_r = 0;  // 0 round hand, 1 spread fingers

    double tail = 0;       // swing of the whale tail, degrees (+ raises it)
    double tail_curl = 0;  // bend along the tail
    double skirt_flare = 0;
    double hair_swing = 0;  // degrees, lags behind motion
    double outfit_hue = 0;  // hue shift of dress and tail, degrees
};

Pose mix(const Pose& a, const Pose& b, double w);
QPointF mix(QPointF a, QPointF b, double w);
double mix(double a, double b, double w);

// The rest pose every animation starts from and returns to.
const Pose& rest_pose();

// Timing helpers over a normalised time u in [0, 1].
double clamp01(double v);
double ease(double v);                                   // smooth in/out of [0, 1]
double seg(double u, double a, double b);                // eased progress inside [a, b]
double env(double u, double in, double out);             // 0 -> 1 -> 0 envelope
double bump(double u, double a, double b);               // 0 -> 1 -> 0 inside [a, b]
double wave(double u, double cycles, double phase = 0);  // sin over u

}  // namespace chargen
