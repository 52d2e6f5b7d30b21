#include "pet/app/app_shell.h"

#include <QApplication>

#include "pet/app/instance_gate.h"
#include "pet/base/logging.h"
#include "pet/config/config.h"

namespace pet::app {

AppShell::AppShell(QApplication& app, std::shared_ptr<Config> config, bool enable_chat, int slot,
                   OverlayInstanceGate& gate)
    : app_(app), config_(std::move(config)), enable_chat_(enable_chat), slot_(slot), gate_(gate) {}

void AppShell::start() {
    log::info("应用外壳已启动：桌宠窗口尚未接入本版本，不显示桌宠");
}

}  // namespace pet::app
