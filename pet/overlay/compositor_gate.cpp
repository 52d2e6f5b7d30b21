#include "pet/overlay/compositor_gate.h"

#include "pet/base/logging.h"

namespace pet::overlay {

CompositorGate::CompositorGate(Check check, QObject* parent)
    : QObject(parent), check_(std::move(check)) {
    if (!check_) {
        check_ = [] { return platform::check_compositor(); };
    }
}

bool CompositorGate::translucent_show_allowed() {
    if (allowed_) {
        return *allowed_;
    }
    const platform::CompositorCheck check = check_();
    allowed_ = check.presence != platform::CompositorPresence::Missing;
    if (!*allowed_) {
        log::warning("未检测到合成管理器（" + check.selection +
                     " 无所有者）：半透明窗口会被画成黑色盖住桌面，不显示桌宠窗口");
        emit compositor_missing(QString::fromUtf8(COMPOSITOR_MISSING_NOTICE));
    }
    return *allowed_;
}

}  // namespace pet::overlay
