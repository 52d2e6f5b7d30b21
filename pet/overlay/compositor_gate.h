// Asked before an overlay window is shown. Without a compositing manager a
// translucent desktop-sized window is painted black over the whole desktop:
// the gate then logs why, tells the shell (which shows the notice) and keeps
// the window hidden.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "pet/platform/compositor_presence.h"

namespace pet::overlay {

// The notice the shell shows the user.
inline constexpr const char* COMPOSITOR_MISSING_NOTICE =
    "未检测到窗口合成管理器，桌宠无法透明显示，已暂不显示。请开启桌面合成效果（例如运行 "
    "xcompmgr 或 picom）后重新启动桌宠。";

class CompositorGate : public QObject {
    Q_OBJECT

  public:
    using Check = std::function<platform::CompositorCheck()>;
    // Asks the toolkit's display when no check is given.
    explicit CompositorGate(Check check = {}, QObject* parent = nullptr);

    // Asked once; later calls repeat the first answer without logging again.
    bool translucent_show_allowed();

  signals:
    void compositor_missing(const QString& notice);

  private:
    Check check_;
    std::optional<bool> allowed_;
};

}  // namespace pet::overlay
