#include "pet/agent_link/agent_link_manager.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>

#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/claude_code_monitor.h"
#include "pet/agent_link/claude_link_switch.h"
#include "pet/agent_link/cursor_monitor.h"
#include "pet/agent_link/custom_agent_monitor.h"
#include "pet/agent_link/failure_notices.h"
#include "pet/agent_link/kyv_link_switch.h"
#include "pet/agent_link/kyv_monitor.h"
#include "pet/agent_link/link_bubble_gate.h"
#include "pet/agent_link/link_surface.h"
#include "pet/agent_link/link_surface_alerts.h"
#include "pet/agent_link/model_access_alerts.h"
#include "pet/agent_link/opencode_monitor.h"
#include "pet/agent_link/pnpm_discovery.h"
#include "pet/base/config_value_rules.h"
#include "pet/base/gui_delivered_worker.h"
#include "pet/base/logging.h"
#include "pet/base/program_assets.h"
#include "pet/config/config_view.h"

namespace pet::agent_link {
namespace {

using json::Json;

constexpr int ABSENT_NOTICE_MS = 6000;
constexpr int REMOVAL_FAILED_MS = 6000;

double system_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A foreground window a busy agent owns: by executable or by title.
struct ForegroundHint {
    const char* agent;
    const char* process;
    const char* title;
};
const ForegroundHint FOREGROUND_HINTS[] = {
    {"opencode", "opencode.exe", nullptr},
    {"cursor", "cursor.exe", nullptr},
    {"kyv", nullptr, "lorvane"},
};

}  // namespace

const std::vector<std::pair<QString, QString>>& AgentLinkManager::builtin_agent_names() {
    static const std::vector<std::pair<QString, QString>> names = {
        {QStringLiteral("kyv"), QStringLiteral("KYV")},
        {QStringLiteral("claude"), QStringLiteral("Claude Code")},
        {QStringLiteral("cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("opencode"), QStringLiteral("OpenCode")},
    };
    return names;
}

AgentLinkManager::AgentLinkManager(AgentLinkManagerDeps deps)
    : QObject(nullptr),
      surface_(*deps.surface),
      cfg_(std::move(deps.cfg)),
      min_interval_(deps.min_interval),
      clock_(deps.clock ? std::move(deps.clock) : std::function<double()>(system_seconds)),
      timers_(deps.timers ? std::move(deps.timers)
                          : std::unique_ptr<LinkTimers>(std::make_unique<QtLinkTimers>(this))),
      gate_(std::make_unique<LinkBubbleGate>(surface_, *timers_)),
      dialogue_(*cfg_),
      sounds_(*cfg_, clock_, std::move(deps.play_sound),
              deps.resolve_builtin_sound ? std::move(deps.resolve_builtin_sound)
                                         : LinkSounds::BuiltinResolver([](std::string_view id) {
                                               return pet::resolve_builtin_sound(id);
                                           })),
      kyv_port_serves_host_(std::move(deps.kyv_port_serves_host)),
      cost_(clock_),
      fetch_balance_(std::move(deps.fetch_balance)),
      balance_api_host_(std::move(deps.balance_api_host)),
      cost_worker_(std::make_unique<GuiDeliveredWorker>("agent-cost-balance")) {
    for (const auto& [key, name] : builtin_agent_names()) {
        agent_names_[key] = name;
    }
    init_interactions();
    kyv_switch_ =
        new KyvLinkSwitch({&surface_, &dialogue_, cfg_.get(), std::move(deps.bridge_setup),
                           [this] {
                               if (!store_switch(QStringLiteral("kyv"), true)) {
                                   log::warning("保存联动开关失败: kyv");
                               }
                               apply_config();
                           }},
                          this);
    create_builtin_monitors();
    create_custom_monitors();
    for (const auto& [key, monitor] : monitors_) {
        wire(*monitor);
    }
    surface_.set_link_next_provider([this] { return next_busy_anim(); });
    apply_config();
}

AgentLinkManager::~AgentLinkManager() {
    // The monitors are children: their destructors retire their workers.
    timers_->stop_all();
}

void AgentLinkManager::create_builtin_monitors() {
    // One line per built-in agent's monitor, in the order of
    // builtin_agent_names(). A built-in agent without a line keeps its
    // stored switch and nothing watches it.
    KyvMonitorSetup kyv;
    kyv.port_serves_host = kyv_port_serves_host_;
    add_monitor(
        std::make_unique<KyvMonitor>(QStringLiteral("kyv"), cfg_->dir(), nullptr, std::move(kyv)),
        {});
    add_monitor(std::make_unique<ClaudeCodeMonitor>(QStringLiteral("claude"), cfg_->dir()), {});
    add_monitor(std::make_unique<CursorMonitor>(cfg_->dir()), {});
    add_monitor(std::make_unique<OpenCodeMonitor>(cfg_->dir()), {});
}

void AgentLinkManager::create_custom_monitors() {
    const Json link = link_group();
    const auto custom = link.find("custom_agents");
    if (custom == link.end() || !custom->is_array()) {
        return;
    }
    for (const Json& entry : *custom) {
        if (!entry.is_object()) {
            continue;
        }
        const QString key =
            QString::fromStdString(config::value_as_text(entry.value("key", Json())));
        if (key.isEmpty() || monitor(key) || agent_names_.count(key)) {
            continue;
        }
        const QString name =
            QString::fromStdString(config::value_as_text(entry.value("name", Json()))).trimmed();
        const QString path =
            QString::fromStdString(config::value_as_text(entry.value("path", Json())));
        custom_keys_.insert(key);
        add_monitor(std::make_unique<CustomAgentMonitor>(key, cfg_->dir(), path, this),
                    name.isEmpty() ? key : name);
    }
}

void AgentLinkManager::add_monitor(std::unique_ptr<BaseAgentMonitor> monitor,
                                   const QString& display_name) {
    const QString key = monitor->agent_key();
    if (!display_name.isEmpty()) {
        agent_names_[key] = display_name;
    }
    monitor->setParent(this);
    monitors_.emplace_back(key, monitor.release());
}

void AgentLinkManager::wire(BaseAgentMonitor& monitor) {
    wire_interactions(monitor);
    connect(&monitor, &BaseAgentMonitor::raw_record, this,
            [this](const QString& agent, const Json& record) {
                dialogue_.remember_record(agent, display_name(agent), record);
            });
    connect(&monitor, &BaseAgentMonitor::state_event, this, [this](const AgentEvent& event) {
        on_agent_state(event.agent, event.state, event.gen, event.owner);
    });
    connect(&monitor, &BaseAgentMonitor::activity_event, this, [this](const AgentEvent& event) {
        on_agent_activity(event.agent, event.tool, event.gen);
    });
    if (auto* host = qobject_cast<KyvMonitor*>(&monitor)) {
        wire_kyv(*host);
    }
}

BaseAgentMonitor* AgentLinkManager::monitor(const QString& agent_key) const {
    for (const auto& [key, monitor] : monitors_) {
        if (key == agent_key) {
            return monitor;
        }
    }
    return nullptr;
}

QString AgentLinkManager::display_name(const QString& agent_key) const {
    const auto it = agent_names_.find(agent_key);
    return it == agent_names_.end() ? agent_key : it->second;
}

bool AgentLinkManager::is_custom(const QString& agent_key) const {
    return custom_keys_.count(agent_key) != 0;
}

QString AgentLinkManager::builtin_name_or_key(const QString& agent_key) const {
    for (const auto& [key, name] : builtin_agent_names()) {
        if (key == agent_key) {
            return name;
        }
    }
    return agent_key;
}

Json AgentLinkManager::link_group() const {
    Json link = cfg_->get("agent_link", Json::object());
    return link.is_object() ? link : Json::object();
}

bool AgentLinkManager::switch_on(const QString& agent_key) const {
    const Json link = link_group();
    const auto it = link.find(agent_key.toStdString());
    return it != link.end() && config::is_truthy(*it);
}

void AgentLinkManager::apply_config() {
    set_configured_pnpm_bin(config::value_as_text(cfg_->get("pnpm_bin", Json(""))));
    // The model-access alerts of a switched-off host join here with the
    // host's monitor.
    if (!switch_on(QStringLiteral("kyv"))) {
        clear_model_access_alerts();
    }
    for (const auto& [key, monitor] : monitors_) {
        const bool should_run = switch_on(key);
        // The lifecycle flag, not the paused-aware one: an agent switched
        // off while the pet is hidden really stops.
        const bool running = monitor->running();
        if (should_run && !running) {
            retire_agent_presentation(key);
            monitor->start();
            if (key == QLatin1String("kyv")) {
                kyv_switch_->monitor_started();
            }
        } else if (!should_run && running) {
            monitor->stop();
            retire_agent_presentation(key);
            if (key == QLatin1String("kyv")) {
                // Synchronous: the island and every waiting request learn
                // at once that the host is out of reach.
                on_kyv_converged_state({}, QStringLiteral("offline"),
                                       QStringLiteral("link-disabled"), std::nullopt);
            }
        }
    }
}

bool AgentLinkManager::store_switch(const QString& agent_key, bool enabled) {
    Json link = link_group();
    link[agent_key.toStdString()] = enabled;
    cfg_->set("agent_link", link);
    return cfg_->save();
}

bool AgentLinkManager::set_enabled(const QString& agent_key, bool enabled) {
    if (agent_key == QLatin1String("kyv")) {
        // On: written by the install when it has worked. Off: the agent
        // goes off whatever the removal did.
        if (enabled) {
            return kyv_switch_->switch_on(surface_.native_window() ? surface_.window_widget()
                                                                   : nullptr);
        }
        kyv_switch_->switch_off();
    }
    if (!monitor(agent_key)) {
        // A built-in agent nothing watches yet keeps the user's wish.
        if (agent_names_.count(agent_key) && !is_custom(agent_key)) {
            return store_switch(agent_key, enabled);
        }
        return false;
    }
    // Cursor, OpenCode and custom agents need no dialog.
    if (agent_key == QLatin1String("claude")) {
        if (enabled) {
            QWidget* parent = surface_.native_window() ? surface_.window_widget() : nullptr;
            if (!install_claude_link(parent, monitor(agent_key)->events_file())) {
                return false;
            }
        } else if (!remove_claude_link(*cfg_) && surface_.offers_show_bubble()) {
            // The agent goes off all the same.
            surface_.show_bubble(
                dialogue_.say("bridge.uninstall.failed",
                              QStringLiteral("Claude hooks 卸载未完全成功，可手动检查 "
                                             "~/.claude/settings.json"),
                              {}, Json{{"name", builtin_name_or_key(agent_key).toStdString()}}),
                REMOVAL_FAILED_MS);
        }
    }
    if (!store_switch(agent_key, enabled)) {
        log::warning(QStringLiteral("保存联动开关失败: %1").arg(agent_key).toStdString());
    }
    apply_config();
    if (enabled) {
        warn_if_agent_absent(agent_key);
    }
    return true;
}

void AgentLinkManager::warn_if_agent_absent(const QString& agent_key) {
    if (!surface_.offers_show_bubble()) {
        return;
    }
    const QString name = display_name(agent_key);
    if (is_custom(agent_key)) {
        const BaseAgentMonitor* custom = monitor(agent_key);
        if (custom && !std::filesystem::exists(custom->events_file())) {
            surface_.show_bubble(QStringLiteral("已开启 ") + name +
                                     QStringLiteral(" 联动监听，但事件文件还没出现——") +
                                     QString::fromStdString(custom->events_file().string()) +
                                     QStringLiteral(" 有事件我才能感知到哦"),
                                 ABSENT_NOTICE_MS);
        }
        return;
    }
    std::filesystem::path expected;
    if (agent_key == QLatin1String("cursor")) {
        expected = CursorMonitor::default_base_dir();
    } else if (agent_key == QLatin1String("opencode")) {
        expected = OpenCodeMonitor::default_database_path();
    }
    std::error_code error;
    if (expected.empty() || std::filesystem::exists(expected, error)) {
        return;
    }
    const QString fallback = QStringLiteral("已开启 ") + name +
                             QStringLiteral(" 联动监听，但没检测到本机安装 ") + name +
                             QStringLiteral("——装了它我才能感知到哦");
    surface_.show_bubble(
        dialogue_.say("agent.missing", fallback, agent_key, Json{{"name", name.toStdString()}}),
        ABSENT_NOTICE_MS);
}

void AgentLinkManager::pause() {
    for (const auto& [key, monitor] : monitors_) {
        monitor->pause();
    }
    surface_.clear_pending_link_anim();
    for (auto it = done_.begin(); it != done_.end();) {
        timers_->stop((it++)->second.timer);
    }
    done_.clear();
    for (const auto& [agent, held] : held_) {
        timers_->stop(held.timer);
    }
    held_.clear();
    sounds_.forget_last_events();
}

void AgentLinkManager::resume() {
    for (const auto& [key, monitor] : monitors_) {
        monitor->resume();
    }
    // The one path by which a request that came while hidden is shown.
    redeliver_pending_interactions();
}

void AgentLinkManager::shutdown() {
    if (shutdown_) {
        return;
    }
    shutdown_ = true;
    kyv_switch_->shutdown();
    for (const auto& [key, monitor] : monitors_) {
        monitor->begin_stop();
    }
    // One deadline for every join: all together wait at most the monitor
    // base's bound.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(BaseAgentMonitor::STOP_JOIN_TIMEOUT_S));
    for (const auto& [key, monitor] : monitors_) {
        if (monitor->worker_alive()) {
            monitor->finish_stop(deadline);
        }
    }
    // A balance query still out is cancelled; its answer is dropped.
    stop_cost_worker(std::max(
        0.0, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count()));
    stop_notice_timers();
    timers_->stop_all();
    done_.clear();
    held_.clear();
}

bool AgentLinkManager::gen_current(const QString& agent, int gen) const {
    const BaseAgentMonitor* m = monitor(agent);
    return m && gen == m->emit_generation();
}

std::optional<int> AgentLinkManager::monitor_generation(const QString& agent) const {
    const BaseAgentMonitor* m = monitor(agent);
    if (!m || !m->running()) {
        return std::nullopt;
    }
    return m->emit_generation();
}

bool AgentLinkManager::pet_hidden() const {
    return !surface_.visible().value_or(false);
}

QString AgentLinkManager::last_raw(const QString& agent) const {
    const auto it = last_raw_.find(agent);
    return it == last_raw_.end() ? QString() : it->second;
}

bool AgentLinkManager::any_agent_raw_busy() const {
    for (const auto& [agent, state] : last_raw_) {
        if (is_busy_state(state)) {
            return true;
        }
    }
    return false;
}

bool AgentLinkManager::any_busy() const {
    for (const auto& [key, monitor] : monitors_) {
        if (monitor->running() && is_busy_state(last_raw(key))) {
            return true;
        }
    }
    return false;
}

bool AgentLinkManager::busy_agent_owns_process(const QString& process_name,
                                               const QString& title) const {
    const QString process = process_name.toLower();
    const QString lowered_title = title.toLower();
    for (const ForegroundHint& hint : FOREGROUND_HINTS) {
        const bool matches = (hint.process && process == QLatin1String(hint.process)) ||
                             (hint.title && lowered_title.contains(QLatin1String(hint.title)));
        const QString agent = QLatin1String(hint.agent);
        if (matches && switch_on(agent) && is_busy_state(last_raw(agent))) {
            return true;
        }
    }
    return false;
}

}  // namespace pet::agent_link
