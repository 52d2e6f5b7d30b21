// The one object that turns what the agent monitors observe into what the
// pet shows: link animations while an agent works, start, thinking,
// activity, attention, error and completion bubbles, and the lifecycle
// sounds. It owns the monitors, starts and stops them from the
// configuration and drops every signal of a monitor start that is no
// longer current. GUI thread only.
//
// The state pipeline keeps each writer's state apart (several host
// instances write into one bridge folder), folds them into one state per
// agent, and confirms the end of a turn 800 ms after it; when switched on,
// it then says what the turn cost.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "pet/agent_link/agent_cost_tracker.h"
#include "pet/agent_link/agent_event_normalizer.h"
#include "pet/agent_link/agent_link_event.h"
#include "pet/agent_link/bridge_install.h"
#include "pet/agent_link/link_dialogue.h"
#include "pet/agent_link/link_phrase_port.h"
#include "pet/agent_link/link_sounds.h"
#include "pet/agent_link/link_timers.h"
#include "pet/agent_link/pending_interactions.h"
#include "pet/agent_link/turn_completion.h"
#include "pet/agent_link/writer_book.h"
#include "pet/base/json_dialect.h"

namespace pet {
class ConfigView;
class GuiDeliveredWorker;
}  // namespace pet

namespace pet::chat {
struct ProviderConfig;
}  // namespace pet::chat

namespace pet::agent_link {

class BaseAgentMonitor;
class KyvLinkSwitch;
class KyvMonitor;
struct KyvTurnCompleted;
struct KyvTurnStarted;
class LinkBubbleGate;
class LinkSurface;
class LlmErrorAlerts;
class ModelAccessAlerts;
class SurfaceLinkAlerts;
class UnknownBridgeNotices;

struct AgentLinkManagerDeps {
    // Both outlive the manager.
    LinkSurface* surface = nullptr;
    std::shared_ptr<ConfigView> cfg;
    // Seconds between two presented states of one agent.
    double min_interval = 2.0;
    // Wall-clock seconds for every cooldown and rate limit; empty: the
    // system time.
    std::function<double()> clock;
    // Empty: Qt timers owned by the manager.
    std::unique_ptr<LinkTimers> timers;
    LinkSounds::Player play_sound;
    // Empty: the program's own sounds.
    LinkSounds::BuiltinResolver resolve_builtin_sound;
    // Where the host's bridge plug-in is installed and with which tools;
    // empty: this process's.
    std::function<BridgeSetup()> bridge_setup;
    // Whether what listens on a host port may be the host; empty: any
    // listener counts. Called on the host monitor's poll thread.
    std::function<bool(int port)> kyv_port_serves_host;
    // One uncached query of the chat service's account balance, on a worker
    // thread: the total as the service wrote it; throws when the query
    // failed. Setting `cancel` ends it soon. Empty: no turn is costed.
    using BalanceFetch =
        std::function<std::string(const std::string& base_url, const std::string& api_key,
                                  bool verify_ssl, const std::atomic<bool>& cancel)>;
    BalanceFetch fetch_balance;
    // The host of the one chat service with a balance query; a provider
    // whose base URL names this host or one below it is that service.
    // Empty: no turn is costed.
    QString balance_api_host;
};

class AgentLinkManager : public QObject {
    Q_OBJECT

  public:
    static constexpr int DONE_CONFIRM_MS = 800;
    static constexpr double DONE_COOLDOWN_S = 5.0;
    static constexpr double ACTIVITY_MIN_INTERVAL = 10.0;
    static constexpr double ACTIVITY_SAME_LABEL = 60.0;
    static constexpr double ACTIVITY_GLOBAL_MIN = 8.0;
    static constexpr int ACTIVITY_TEXT_LIMIT = 80;

    // The built-in agents in the order the phrase editor lists them.
    static const std::vector<std::pair<QString, QString>>& builtin_agent_names();

    explicit AgentLinkManager(AgentLinkManagerDeps deps);
    ~AgentLinkManager() override;

    // Starts and stops the monitors to match the configuration; idempotent.
    void apply_config();
    // The user switched an agent on or off. False: the change is not in
    // effect and the caller puts its check mark back.
    bool set_enabled(const QString& agent_key, bool enabled);
    // The pet was hidden or shown.
    void pause();
    void resume();
    // Every monitor stopped, all joined within one 2 s bound; once.
    void shutdown();
    bool is_shut_down() const { return shutdown_; }

    // Some running agent is thinking or working (a paused one counts).
    bool any_busy() const;
    // A busy agent whose link is on owns the foreground window.
    bool busy_agent_owns_process(const QString& process_name, const QString& title = {}) const;
    // What the pet plays when a link animation ends; nothing: back to idle.
    std::optional<QString> next_busy_anim();

    BaseAgentMonitor* monitor(const QString& agent_key) const;
    QString display_name(const QString& agent_key) const;

    // One state of an agent. `owner` is the writer (empty for channels
    // without writers); no owner: an aggregate whose writer is not known.
    void on_agent_state(const QString& agent, const QString& state, int gen,
                        const std::optional<QString>& owner);
    void on_agent_activity(const QString& agent, const QString& tool, int gen);

    // Presents again the approvals, questions and run requests that no pet
    // could show when they came; the number that reached a pet.
    int redeliver_pending_interactions();
    std::vector<PendingInteraction> pending_interactions_for(const QString& agent_key) const;
    // Every waiting request is void (the host went offline): their alerts
    // and the model-access alerts go.
    void dismiss_all_interactions();

    // A converged host state for the state pipeline; nothing while the
    // host's link is off.
    void notify_kyv_state(const QString& state);

  signals:
    // The host's converged state as the island shows it.
    void kyv_state_changed(const QString& from_state, const QString& island_state);
    void kyv_user_message(const QString& session_id, const QString& text);

  private:
    struct DoneCheck {
        LinkTimers::Id timer = 0;
        QString cause;
        QString owner;
    };
    struct HeldState {
        LinkTimers::Id timer = 0;
        QString state;
        QString prev;
    };

    void add_monitor(std::unique_ptr<BaseAgentMonitor> monitor, const QString& display_name);
    void create_builtin_monitors();
    void create_custom_monitors();
    void wire(BaseAgentMonitor& monitor);
    json::Json link_group() const;
    bool switch_on(const QString& agent_key) const;
    bool store_switch(const QString& agent_key, bool enabled);
    void warn_if_agent_absent(const QString& agent_key);
    bool is_custom(const QString& agent_key) const;
    // The built-in name, or the key of a custom agent.
    QString builtin_name_or_key(const QString& agent_key) const;

    bool gen_current(const QString& agent, int gen) const;
    std::optional<int> monitor_generation(const QString& agent) const;
    bool pet_hidden() const;
    QString last_raw(const QString& agent) const;
    bool any_agent_raw_busy() const;

    void apply_marks(const QString& agent, const QString& owner, const QString& state,
                     const QString& prev, const QString& writer_prev);
    void present(const QString& agent, const QString& state, const QString& prev);
    void hold_back(const QString& agent, const QString& state, const QString& prev, double wait_s);
    void release_held(const QString& agent);
    void drop_held(const QString& agent);
    void show_state(const QString& agent, const QString& state, const QString& prev);
    void maybe_notify_start(const QString& agent, const QString& prev, const QString& state);
    void return_to_idle();
    std::optional<QString> next_link_anim_rotation();

    bool error_marked(const QString& agent, const QString& owner) const;
    bool alert_marked(const QString& agent, const QString& owner) const;
    bool writer_marked(WriterMark mark, const std::set<QString>& agents, const QString& agent,
                       const QString& owner) const;

    void schedule_done_check(const QString& agent, const QString& cause, const QString& owner);
    void cancel_done_check(const QString& agent);
    void cancel_done_check_for_owner(const QString& agent, const QString& owner);
    void abort_done_check_on_error(const QString& agent, const QString& owner);
    void fire_done(const QString& agent, std::optional<int> gen);
    void retire_agent_presentation(const QString& agent);

    void wire_kyv(KyvMonitor& monitor);
    // No generation: a direct call, current while the host link runs.
    bool kyv_convergence_current(std::optional<int> gen) const;
    QString island_state_for(const QString& to_state) const;
    void on_kyv_converged_state(const QString& from_state, const QString& to_state,
                                const QString& source_event, std::optional<int> gen);
    void on_kyv_converged_user_message(const QString& session_id, const QString& text, int gen);
    void on_kyv_turn_started(const QString& agent, const KyvTurnStarted& turn);
    void on_kyv_turn_completed(const QString& agent, const KyvTurnCompleted& turn);
    void on_kyv_scope_retired(const QString& owner, int gen);
    bool agent_monitor_running(const QString& agent) const;
    void drop_owner_raw(const QString& agent, const QString& owner);
    void reset_owner_mirror(const QString& agent);

    void init_interactions();
    void wire_interactions(BaseAgentMonitor& monitor);
    void on_interaction_request(InteractionKind kind, const QString& agent,
                                const json::Json& record);
    void on_interaction_resolved(InteractionKind kind, const QString& agent,
                                 const json::Json& record);
    void on_interaction_lifecycle(const QString& agent, const json::Json& record);
    void on_bridge_owner_attested(const QString& agent, const json::Json& record);
    void on_normalized_event(const agent_event_normalizer::SemanticEventPtr& event);
    void on_user_action(const QString& agent, const json::Json& record);
    void on_execution_failed(const QString& agent, const json::Json& payload);
    void on_model_access(const QString& agent, const json::Json& record);
    void on_llm_error(const QString& agent, const json::Json& record);
    void on_unknown_bridge_event(const QString& agent, const json::Json& record);
    void on_alert_button(const QString& alert_id);
    int clear_owned_interactions(const QString& agent, const WriterOwner& owner,
                                 const QString& session = {}, bool trusted = false);
    void clear_model_access_alerts();
    void sync_redelivery_timer();
    void on_redelivery_tick();
    void rearm_dismissal(std::map<QString, LinkTimers::Id>& timers, const QString& key, int ms,
                         std::function<void()> dismiss);
    void stop_notice_timers();
    LinkSay link_say();

    bool cost_enabled() const;
    // The active chat provider when it is the service with a balance query.
    std::optional<chat::ProviderConfig> cost_provider() const;
    void cost_note_start(const QString& agent);
    void query_cost_balance(const QString& agent, const QString& purpose);
    void on_cost_balance(const QString& agent, const QString& purpose, std::optional<double> total);
    void settle_cost(const QString& agent, double total);
    void cost_finish(const QString& agent);
    void cost_abort(const QString& agent);
    void stop_cost_worker(double bound_s);

    LinkSurface& surface_;
    std::shared_ptr<ConfigView> cfg_;
    double min_interval_;
    std::function<double()> clock_;
    std::unique_ptr<LinkTimers> timers_;
    std::unique_ptr<LinkBubbleGate> gate_;
    LinkDialogue dialogue_;
    LinkSounds sounds_;

    // In construction order; owned through QObject parenting.
    std::vector<std::pair<QString, BaseAgentMonitor*>> monitors_;
    std::map<QString, QString> agent_names_;
    std::set<QString> custom_keys_;
    bool shutdown_ = false;

    WriterBook writers_;
    std::map<QString, QString> last_raw_;
    std::map<QString, std::pair<QString, double>> last_applied_;
    std::set<QString> saw_alert_;
    std::set<QString> saw_error_;
    std::set<QString> error_after_done_;
    long long link_seq_ = 0;
    std::map<QString, std::pair<QString, double>> last_activity_;
    double activity_global_last_ = 0.0;
    std::map<QString, DoneCheck> done_;
    std::map<QString, double> done_cooldown_;
    std::map<QString, HeldState> held_;

    std::function<bool(int)> kyv_port_serves_host_;
    // Set only while an aborted turn's idle runs through the pipeline: the
    // raw record's lifecycle closes that turn's requests per session.
    bool idle_clear_scoped_ = false;
    static constexpr std::size_t KYV_TURN_ID_MEMORY = 64;
    std::map<QString, std::deque<TurnIdentity>> kyv_turn_ids_;

    std::unique_ptr<SurfaceLinkAlerts> alerts_;
    std::unique_ptr<PendingInteractions> pending_;
    std::unique_ptr<ModelAccessAlerts> model_access_;
    std::unique_ptr<LlmErrorAlerts> llm_errors_;
    std::unique_ptr<UnknownBridgeNotices> unknown_bridge_;
    // A child of the manager.
    KyvLinkSwitch* kyv_switch_ = nullptr;
    LinkTimers::Id redelivery_timer_ = 0;  // 0: not running
    int redelivery_ms_ = 0;
    std::map<QString, LinkTimers::Id> model_access_timers_;
    std::map<QString, LinkTimers::Id> llm_error_timers_;

    AgentCostTracker cost_;
    AgentLinkManagerDeps::BalanceFetch fetch_balance_;
    QString balance_api_host_;
    // Last: destroyed first, so no balance answer reaches a manager being
    // taken apart.
    std::unique_ptr<GuiDeliveredWorker> cost_worker_;
};

}  // namespace pet::agent_link
