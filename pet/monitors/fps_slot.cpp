#include "pet/monitors/fps_slot.h"

#include "pet/island/segments.h"

namespace pet::monitors {

void FpsSlot::sync(bool, bool, const std::string&, const std::string&) {
    // Nothing to attach to: the platform cannot trace.
}

island::InfoSeg FpsSlot::segment() const {
    return {island::KIND_METRIC,
            island::FPS,
            "FPS",
            island::UNKNOWN_TEXT,
            "9999+",
            island::STATE_SAMPLING,
            0,
            "",
            ""};
}

}  // namespace pet::monitors
