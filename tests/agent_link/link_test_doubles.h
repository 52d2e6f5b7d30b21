// The agent link manager's surroundings for tests: a surface that records
// what the pet was asked to do, and timers that fire when the test's clock
// passes them.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFileInfo>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/link_surface.h"
#include "pet/agent_link/link_timers.h"
#include "tests/support/fake_clock.h"

namespace pet::testing {

class RecordingLinkSurface final : public agent_link::LinkSurface {
  public:
    bool shown = true;
    bool alert = false;
    bool sticky = false;
    // The bubble place is reserved while this says so.
    std::function<bool()> reserved = [] { return false; };
    bool takes_redirect = false;
    QStringList acts_list = {QStringLiteral("写代码"), QStringLiteral("吃Token"),
                             QStringLiteral("轻快记录"), QStringLiteral("挥手")};
    // "anim 写代码", "idle", "bubble <text>", "redirect <text>", in order.
    std::vector<QString> calls;
    std::function<std::optional<QString>()> next_provider;

    std::optional<bool> visible() const override { return shown; }
    bool offers_show_bubble() const override { return true; }
    void show_bubble(const QString& text, int) override { calls.push_back("bubble " + text); }
    bool redirect_hidden_bubble(const QString& text, int) override {
        calls.push_back("redirect " + text);
        return takes_redirect;
    }
    bool alert_pending() const override { return alert; }
    bool sticky_bubble_active() const override { return sticky; }
    bool bubble_reserved() const override { return reserved(); }
    void request_link_anim(const QString& name) override { calls.push_back("anim " + name); }
    bool offers_request_link_idle() const override { return true; }
    void request_link_idle() override { calls.push_back(QStringLiteral("idle")); }
    void set_link_next_provider(std::function<std::optional<QString>()> provider) override {
        next_provider = std::move(provider);
    }
    QStringList acts() const override { return acts_list; }

    // The alert queue: a hidden pet keeps nothing ("alert-hidden <id>"),
    // a shown one keeps alerts by id ("alert <id>", "resolve <id>").
    std::vector<agent_link::AlertSpec> alerts_on_screen;
    std::map<QString, std::function<void()>> buttons;
    bool offers_alerts() const override { return true; }
    bool show_alert(const agent_link::AlertSpec& alert, std::function<void()> on_button) override {
        if (!shown) {
            calls.push_back("alert-hidden " + alert.id);
            return false;
        }
        calls.push_back("alert " + alert.id);
        if (on_button) {
            buttons[alert.id] = std::move(on_button);
        }
        if (auto* kept = on_screen(alert.id)) {
            *kept = alert;
        } else {
            alerts_on_screen.push_back(alert);
        }
        return true;
    }
    void resolve_alert(const QString& id) override {
        calls.push_back("resolve " + id);
        std::erase_if(alerts_on_screen, [&id](const auto& alert) { return alert.id == id; });
    }
    void clear_alerts() override {
        calls.push_back(QStringLiteral("clear alerts"));
        alerts_on_screen.clear();
    }
    agent_link::AlertSpec* on_screen(const QString& id) {
        for (auto& alert : alerts_on_screen) {
            if (alert.id == id) {
                return &alert;
            }
        }
        return nullptr;
    }

    std::vector<QString> starting(const QString& prefix) const {
        std::vector<QString> out;
        for (const QString& call : calls) {
            if (call.startsWith(prefix)) {
                out.push_back(call);
            }
        }
        return out;
    }
    std::vector<QString> bubbles() const { return starting(QStringLiteral("bubble ")); }
    std::vector<QString> anims() const { return starting(QStringLiteral("anim ")); }
    std::vector<QString> alerts() const { return starting(QStringLiteral("alert ")); }
};

class ClockedLinkTimers final : public agent_link::LinkTimers {
  public:
    explicit ClockedLinkTimers(FakeClock clock) : clock_(std::move(clock)) {}

    Id start(int ms, std::function<void()> fire) override {
        const Id id = ++next_;
        pending_[id] = Pending{clock_.now() + ms / 1000.0, std::move(fire)};
        return id;
    }
    void stop(Id id) override { pending_.erase(id); }
    void stop_all() override { pending_.clear(); }
    std::size_t pending() const { return pending_.size(); }

    // Moves the clock, firing every timer it passes in order of its time.
    void advance(double seconds) {
        const double end = clock_.now() + seconds;
        for (;;) {
            auto due = pending_.end();
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->second.at <= end + 1e-9 &&
                    (due == pending_.end() || it->second.at < due->second.at)) {
                    due = it;
                }
            }
            if (due == pending_.end()) {
                break;
            }
            clock_.set(std::max(clock_.now(), due->second.at));
            auto fire = std::move(due->second.fire);
            pending_.erase(due);
            fire();
        }
        clock_.set(end);
    }

  private:
    struct Pending {
        double at = 0.0;
        std::function<void()> fire;
    };
    FakeClock clock_;
    std::map<Id, Pending> pending_;
    Id next_ = 0;
};

// The manager's dependencies as the tests give them: the recording
// surface, timers on the fake clock (handed back through `timers`), sounds
// recorded by name in `played` (accepted unheard without it) and built-in
// sound ids found in `sounds_dir` (the program's own without it).
inline agent_link::AgentLinkManagerDeps recorded_manager_deps(
    RecordingLinkSurface& surface, std::shared_ptr<ConfigView> cfg, const FakeClock& clock,
    ClockedLinkTimers** timers = nullptr, std::vector<QString>* played = nullptr,
    const std::filesystem::path& sounds_dir = {}) {
    agent_link::AgentLinkManagerDeps deps;
    deps.surface = &surface;
    deps.cfg = std::move(cfg);
    deps.clock = clock.fn();
    auto clocked = std::make_unique<ClockedLinkTimers>(clock);
    if (timers != nullptr) {
        *timers = clocked.get();
    }
    deps.timers = std::move(clocked);
    deps.play_sound = [played](const QString& path, double) {
        if (played != nullptr) {
            played->push_back(QFileInfo(path).baseName());
        }
        return true;
    };
    if (!sounds_dir.empty()) {
        deps.resolve_builtin_sound = [sounds_dir](std::string_view id) {
            const std::string name(id.substr(id.rfind('-') + 1));
            return std::optional<std::filesystem::path>(sounds_dir / (name + ".wav"));
        };
    }
    return deps;
}

}  // namespace pet::testing
