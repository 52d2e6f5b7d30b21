// A menu host whose required members do nothing: tests set the optional
// callbacks they look at.
#pragma once

#include <map>

#include "pet/menu/menu_host.h"

namespace pet::menu::testing {

class MemoryConfigView : public MenuConfigView {
  public:
    Json get(const std::string& key, const Json& fallback) const override {
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    void set(const std::string& key, const Json& value) override { values[key] = value; }
    bool save() override { return true; }
    std::map<std::string, Json> values;
};

class FakeMenuHost : public MenuHost {
  public:
    MenuConfigView& cfg() override { return config; }
    QStringList idles() const override { return {}; }
    QStringList turns() const override { return {}; }
    QStringList moves() const override { return {}; }
    QStringList clicks() const override { return {}; }
    QStringList acts() const override { return {}; }
    void switch_clip(const QString&) override {}
    void trigger_move(const QString&) override {}
    double playback_speed() const override { return 1.0; }
    void set_playback_speed(double) override {}
    double scale() const override { return 1.0; }
    void change_scale(double) override {}
    bool drag_physics() const override { return false; }
    void set_drag_physics(bool) override {}
    bool no_move() const override { return false; }
    void set_no_move(bool) override {}
    void set_on_top(bool) override {}
    void set_edge_probe_enabled(bool) override {}
    void go_default_corner() override {}
    void hide() override {}
    void request_quit() override {}
    void request_switch_character(const QString&) override {}
    void toggle_proactive_enabled(bool) override {}
    void set_proactive_option(const QString&, const Json&) override {}
    void toggle_agent_link(const QString&, bool, QAction*) override {}
    QWidget* dialog_parent() override { return nullptr; }

    MemoryConfigView config;
};

}  // namespace pet::menu::testing
