#include "pet/motion/motion_timing.h"

#include <algorithm>

namespace pet::motion {

double eased_progress(double elapsed_ms, double duration_ms, QEasingCurve::Type curve) {
    if (duration_ms <= 0.0) {
        return 1.0;
    }
    const double t = std::clamp(elapsed_ms / duration_ms, 0.0, 1.0);
    return QEasingCurve(curve).valueForProgress(t);
}

}  // namespace pet::motion
