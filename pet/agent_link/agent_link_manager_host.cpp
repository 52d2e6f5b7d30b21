// What AgentLinkManager does with the Lorvane host's converged state: the
// island's state word, the converged states that the host's status records
// cannot express, the live turn starts and ends of each writer, and the
// writers that died.
#include <algorithm>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/kyv_monitor.h"
#include "pet/agent_link/link_bubble_gate.h"

namespace pet::agent_link {
namespace {

const QString KYV = QStringLiteral("kyv");

}  // namespace

void AgentLinkManager::wire_kyv(KyvMonitor& monitor) {
    connect(&monitor, &KyvMonitor::kyv_state_changed, this,
            [this](const QString& from, const QString& to, const QString& source, int gen) {
                on_kyv_converged_state(from, to, source, gen);
            });
    connect(&monitor, &KyvMonitor::kyv_user_message, this,
            &AgentLinkManager::on_kyv_converged_user_message);
    connect(&monitor, &KyvMonitor::kyv_turn_started, this, &AgentLinkManager::on_kyv_turn_started);
    connect(&monitor, &KyvMonitor::kyv_turn_completed, this,
            &AgentLinkManager::on_kyv_turn_completed);
    connect(&monitor, &KyvMonitor::kyv_scope_retired, this,
            &AgentLinkManager::on_kyv_scope_retired);
    connect(&monitor, &KyvMonitor::bridge_owner_attested, this,
            &AgentLinkManager::on_bridge_owner_attested);
    // Only the host's bridge speaks for the model service and the user's
    // answers in its own window; the same lines from another agent's file
    // are not its to report.
    connect(&monitor, &KyvMonitor::model_access, this, &AgentLinkManager::on_model_access);
    connect(&monitor, &KyvMonitor::llm_error, this, &AgentLinkManager::on_llm_error);
    connect(&monitor, &KyvMonitor::user_action, this, &AgentLinkManager::on_user_action);
    connect(&monitor, &KyvMonitor::unknown_bridge_event, this,
            &AgentLinkManager::on_unknown_bridge_event);
    // Readable session names for the host's bubble prefixes.
    connect(&monitor, &KyvMonitor::session_meta, this,
            [this](const QString&, const json::Json& record) {
                dialogue_.sessions().remember(record);
            });
}

bool AgentLinkManager::agent_monitor_running(const QString& agent) const {
    const BaseAgentMonitor* m = monitor(agent);
    return m && m->running();
}

bool AgentLinkManager::kyv_convergence_current(std::optional<int> gen) const {
    return agent_monitor_running(KYV) && (!gen || gen_current(KYV, *gen));
}

void AgentLinkManager::notify_kyv_state(const QString& state) {
    if (const std::optional<int> gen = monitor_generation(KYV)) {
        on_agent_state(KYV, state, *gen, std::nullopt);
    }
}

QString AgentLinkManager::island_state_for(const QString& to_state) const {
    // A turn whose execution failed reads as a failure even when its end
    // record said nothing about it.
    if (to_state == QLatin1String("success") && saw_error_.count(KYV)) {
        return QStringLiteral("error");
    }
    return to_state;
}

void AgentLinkManager::on_kyv_converged_state(const QString& from_state, const QString& to_state,
                                              const QString& source_event, std::optional<int> gen) {
    if (source_event != QLatin1String("link-disabled") && !kyv_convergence_current(gen)) {
        return;
    }
    emit kyv_state_changed(from_state, island_state_for(to_state));
    if (to_state == QLatin1String("offline")) {
        reset_owner_mirror(KYV);
        dismiss_all_interactions();
        return;
    }
    if (to_state == QLatin1String("thinking") || to_state == QLatin1String("success") ||
        to_state == QLatin1String("error")) {
        notify_kyv_state(to_state);
        return;
    }
    if (to_state == QLatin1String("idle") && source_event == QLatin1String("turn/end")) {
        // An aborted turn: its requests close per session through the raw
        // record, not all at once here.
        idle_clear_scoped_ = true;
        notify_kyv_state(to_state);
        idle_clear_scoped_ = false;
        if (const auto pending = done_.find(KYV);
            pending != done_.end() && pending->second.cause != QLatin1String("success")) {
            cancel_done_check(KYV);
        }
        return;
    }
    if (to_state == QLatin1String("waiting_approval")) {
        saw_alert_.insert(KYV);
        // Run requests and approval requests bring their own sticky alert.
        if (source_event == QLatin1String("zuzazo/request-run") ||
            source_event == QLatin1String("approval/request")) {
            return;
        }
        gate_->show(
            dialogue_.say("agent.attention", QStringLiteral("主人，Agent 这边需要你看一眼～"), KYV,
                          json::Json{{"name", "KYV"}}),
            true);
    }
    // Working, a question and every other idle reach only the island: the
    // host's status records carry them to the pipeline themselves.
}

void AgentLinkManager::on_kyv_converged_user_message(const QString& session_id, const QString& text,
                                                     int gen) {
    if (!kyv_convergence_current(gen)) {
        return;
    }
    emit kyv_user_message(session_id, text);
    // A person's message starts the turn, whatever order the status
    // records come in.
    notify_kyv_state(QStringLiteral("thinking"));
}

void AgentLinkManager::on_kyv_turn_started(const QString& agent, const KyvTurnStarted& turn) {
    if (shutdown_ || !agent_monitor_running(agent) || turn.owner.isEmpty() ||
        !gen_current(agent, turn.gen)) {
        return;
    }
    // Gives the folded busy state an owner; nothing is shown.
    writers_.set_state(agent, turn.owner, QStringLiteral("thinking"));
    cancel_done_check_for_owner(agent, turn.owner);
}

void AgentLinkManager::on_kyv_turn_completed(const QString& agent, const KyvTurnCompleted& turn) {
    if (shutdown_ || !agent_monitor_running(agent) || !gen_current(agent, turn.gen)) {
        return;
    }
    // Two host processes telling the same turn's end count once.
    std::deque<TurnIdentity>& seen = kyv_turn_ids_[agent];
    if (std::find(seen.begin(), seen.end(), turn.identity) != seen.end()) {
        return;
    }
    seen.push_back(turn.identity);
    while (seen.size() > KYV_TURN_ID_MEMORY) {
        seen.pop_front();
    }
    if (error_marked(agent, turn.owner)) {
        return;
    }
    if (!turn.owner.isEmpty()) {
        writers_.set_state(agent, turn.owner, QStringLiteral("success"));
    }
    // Another writer still at work keeps the agent busy.
    const QString folded = writers_.folded(agent);
    last_raw_[agent] = folded.isEmpty() ? QStringLiteral("success") : folded;
    const auto pending = done_.find(agent);
    if (pending == done_.end()) {
        schedule_done_check(agent, QStringLiteral("success"), turn.owner);
        return;
    }
    pending->second.cause = QStringLiteral("success");
    if (!turn.owner.isEmpty()) {
        pending->second.owner = turn.owner;
    }
}

void AgentLinkManager::on_kyv_scope_retired(const QString& owner, int gen) {
    if (!gen_current(KYV, gen)) {
        return;
    }
    // A writer that died did not finish a turn: no check, sound or bubble.
    drop_owner_raw(KYV, owner);
    clear_owned_interactions(KYV, owner);
}

void AgentLinkManager::drop_owner_raw(const QString& agent, const QString& owner) {
    writers_.drop_marks(agent, owner);
    if (!writers_.drop_state(agent, owner)) {
        return;
    }
    if (const QString folded = writers_.folded(agent); !folded.isEmpty()) {
        last_raw_[agent] = folded;
    } else {
        last_raw_.erase(agent);
    }
}

void AgentLinkManager::reset_owner_mirror(const QString& agent) {
    writers_.forget_agent(agent);
    last_raw_.erase(agent);
    last_applied_.erase(agent);
}

}  // namespace pet::agent_link
