// A native window layer that keeps its own state per window and records
// every write, so a test can count what reached the platform.
#pragma once

#include <QWindow>

#include <map>
#include <string>
#include <vector>

#include "pet/platform/native_window_api.h"

namespace pet::testing {

class FakeNativeWindowApi : public platform::NativeWindowApi {
  public:
    // Every write, as "click_through=1", "no_activate", "topmost=0" …
    std::vector<std::string> writes;
    // Reads of the state, which on the real backend are memory reads.
    int reads = 0;
    // Overrides the id of every window: a recreated native window.
    platform::NativeWindowId forced_id = 0;
    std::map<const QWindow*, bool> through;

    platform::NativeWindowId native_id(const QWindow& window) const override {
        if (forced_id) {
            return forced_id;
        }
        return reinterpret_cast<platform::NativeWindowId>(&window);
    }
    bool click_through(const QWindow& window) const override {
        ++const_cast<FakeNativeWindowApi*>(this)->reads;
        auto it = through.find(&window);
        return it != through.end() && it->second;
    }
    bool set_click_through(QWindow& window, bool enabled) override {
        writes.push_back(std::string("click_through=") + (enabled ? "1" : "0"));
        const bool changed = through[&window] != enabled;
        through[&window] = enabled;
        return changed;
    }
    bool set_no_activate(QWindow&) override {
        writes.push_back("no_activate");
        return true;
    }
    bool set_topmost(QWindow&, bool on) override {
        writes.push_back(std::string("topmost=") + (on ? "1" : "0"));
        return true;
    }
    bool set_non_rude(QWindow&) override {
        writes.push_back("non_rude");
        return false;
    }
    platform::FullscreenProbe foreground_fullscreen() override { return {false, "fake"}; }
    platform::UserBusyState user_busy_state() override { return {}; }
    platform::CursorState cursor_state() override { return platform::CursorState::Unknown; }
    std::optional<Qt::MouseButtons> pointer_buttons() override { return std::nullopt; }
    bool register_hotkey(int, std::uint32_t, std::uint32_t) override { return false; }
    bool unregister_hotkey(int) override { return false; }
};

}  // namespace pet::testing
