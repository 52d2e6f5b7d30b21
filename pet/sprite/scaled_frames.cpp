#include "pet/sprite/scaled_frames.h"

#include <cmath>

#include "pet/base/byte_budget_lru.h"

namespace pet::sprite {

namespace {

ByteBudgetLru<ScaledFrameKey, ScaledFrame>& table() {
    static ByteBudgetLru<ScaledFrameKey, ScaledFrame> frames{SCALED_FRAMES_BUDGET_BYTES};
    return frames;
}

}  // namespace

ScaledFrameKey scaled_frame_key(const QString& frame_identity, QSize size, double dpr) {
    return {frame_identity, size.width(), size.height(),
            static_cast<int>(std::lround(dpr * 100.0))};
}

std::optional<ScaledFrame> kept_scaled_frame(const ScaledFrameKey& key) {
    return table().get(key);
}

bool scaled_frame_kept(const ScaledFrameKey& key) {
    return table().touch(key);
}

void keep_scaled_frame(const ScaledFrameKey& key, const ScaledFrame& frame) {
    table().put(key, frame, frame.image.sizeInBytes());
}

}  // namespace pet::sprite
