#include "pet/settings/island_network_state.h"

namespace pet::settings {

namespace {
const QString STATE_NAME = QStringLiteral("islandNetworkState");
}

IslandNetworkState::IslandNetworkState(QObject* window) : QObject(window) {
    setObjectName(STATE_NAME);
}

IslandNetworkState& island_network_state(QObject& window) {
    if (auto* state =
            window.findChild<IslandNetworkState*>(STATE_NAME, Qt::FindDirectChildrenOnly)) {
        return *state;
    }
    return *new IslandNetworkState(&window);
}

const IslandNetworkState* find_island_network_state(const QObject& window) {
    return window.findChild<IslandNetworkState*>(STATE_NAME, Qt::FindDirectChildrenOnly);
}

}  // namespace pet::settings
