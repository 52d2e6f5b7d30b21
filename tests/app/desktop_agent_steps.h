// What the desktop tests of the agent host and the agent links share: a
// menu that shows one entry only, a loopback port nothing listens on, the
// wait for a pet on the screen and the waits for its bubble.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <QColor>
#include <QImage>
#include <QRect>

#include "pet/base/json_dialect.h"
#include "pet/platform/tcp_listeners.h"
#include "tests/app/build_paths.h"
#include "tests/support/poll_until.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app::testing {

// The default menu with every entry hidden but `id` (a user layout gets the
// default entries it does not name), so that keys and clicks reach it
// whatever else the menu holds.
inline json::Json menu_layout_showing_only(const std::string& id) {
    std::ifstream in(std::filesystem::path(build_paths::source_root()) /
                     "assets/menu_templates/modern-default-v1.json");
    json::Json layout = json::Json::parse(in);
    const std::function<void(json::Json&)> hide = [&](json::Json& nodes) {
        for (json::Json& node : nodes) {
            node["visible"] = node.value("id", std::string()) == id;
            if (node.contains("children")) {
                hide(node["children"]);
            }
        }
    };
    hide(layout["nodes"]);
    layout["layout_id"] = "user";
    return layout;
}

// A loopback port nothing answers on now, spread by process so that tests
// running side by side seldom meet; 0 when none was found.
inline int free_loopback_port(int first) {
    for (int port = first + (::getpid() % 2000); port < 65000; port += 7) {
        if (!platform::loopback_port_answers(port, 0.2)) {
            return port;
        }
    }
    return 0;
}

// Whether a pet stands on `floor` (a plain window of `colour`) within
// `seconds`. Until then the agent link has no pet to present on, and what
// it would say goes elsewhere.
inline bool pet_seen_on_floor(const pet::testing::VirtualDesktop& desktop, QRect floor,
                              QColor colour, double seconds) {
    return pet::testing::poll_until(
        [&] { return pet::testing::foreground_box(desktop.grab(), colour, floor).has_value(); },
        seconds);
}

// The bubble on the screen within `seconds`; the last grab is saved as
// `name` for a person to look at.
inline std::optional<QRect> bubble_shown(const pet::testing::VirtualDesktop& desktop,
                                         double seconds, const std::string& name) {
    QImage shot;
    std::optional<QRect> box;
    pet::testing::poll_until(
        [&] {
            shot = desktop.grab_all();
            box = pet::testing::bubble_box(shot);
            return box.has_value();
        },
        seconds);
    shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
    return box;
}

// No bubble on the screen within `seconds`; the last grab is saved as
// `name` when one is given.
inline bool bubble_gone(const pet::testing::VirtualDesktop& desktop, double seconds,
                        const std::string& name = {}) {
    QImage shot;
    const bool gone = pet::testing::poll_until(
        [&] {
            shot = desktop.grab_all();
            return !pet::testing::bubble_box(shot).has_value();
        },
        seconds);
    if (!name.empty()) {
        shot.save(QString::fromStdString(pet::testing::artifact_path(name).string()));
    }
    return gone;
}

}  // namespace pet::app::testing
