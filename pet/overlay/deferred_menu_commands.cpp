#include "pet/overlay/deferred_menu_commands.h"

#include <QTimer>

#include <utility>

namespace pet::overlay {

void DeferredMenuCommands::queue(std::function<void()> command) {
    if (command) {
        commands_.push_back(std::move(command));
    }
}

std::vector<std::function<void()>> DeferredMenuCommands::take() {
    return std::exchange(commands_, {});
}

void DeferredMenuCommands::run_later(QObject* context) {
    auto commands = take();
    if (commands.empty() || !context) {
        return;
    }
    QTimer::singleShot(0, context, [commands = std::move(commands)] {
        for (const auto& command : commands) {
            command();
        }
    });
}

}  // namespace pet::overlay
