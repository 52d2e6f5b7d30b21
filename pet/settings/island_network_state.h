// What the island's metric, network and frame-rate rows keep per settings
// window: the form's snapshot of metric ids, what the controls said when
// they were made, the latest visibility rules
// (rows may be built more than once around the same controls) and the
// timer that polls a running permission grant. It is a child of the
// window, so it lives exactly as long as the controls it speaks for.
#pragma once

#include <QtCore/QObject>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

class QTimer;

namespace pet::settings {

class IslandNetworkState : public QObject {
    Q_OBJECT
  public:
    explicit IslandNetworkState(QObject* window);

    // The ids that got a toggle when the controls were made.
    std::vector<std::string> metric_controls;
    // What each key's controls said when they were made.
    std::map<std::string, pet::json::Json> opened;
    // The rule set of the last build; the wired signals always run it.
    std::function<void()> sync;
    bool visibility_wired = false;
    // Made at the first grant or reopening that waits for one.
    QTimer* permission_timer = nullptr;
};

// The window's state, made on first use.
IslandNetworkState& island_network_state(QObject& window);
// Null when the window never made it.
const IslandNetworkState* find_island_network_state(const QObject& window);

}  // namespace pet::settings
