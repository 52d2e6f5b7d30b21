// What AgentLinkManager does with the requests an agent waits on
// (approvals, questions, run requests) and with what went wrong on the
// agent's side (failed turns, model access, AI-service errors, unknown
// bridge events): the monitors' signals forwarded to the alert cores, the
// failure marks, and the timers the cores ask for.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/failure_notices.h"
#include "pet/agent_link/interaction_requests.h"
#include "pet/agent_link/link_record_fields.h"
#include "pet/agent_link/link_surface.h"
#include "pet/agent_link/link_surface_alerts.h"
#include "pet/agent_link/link_work_rules.h"
#include "pet/agent_link/model_access_alerts.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/bubble/alert_record.h"

namespace pet::agent_link {
namespace {

using json::Json;

constexpr int MIN_DISMISS_MS = 200;

// The writer stamped on a record: nothing when unknown, an empty text for
// the owner-less bucket.
WriterOwner record_writer_owner(const Json& record) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const auto scope = record.find("_scope");
    if (scope == record.end()) {
        return std::nullopt;
    }
    return field_text(record, "_scope");
}

QString record_session(const Json& record) {
    return first_field_text(record, {"sessionId", "session_id"});
}

}  // namespace

void AgentLinkManager::init_interactions() {
    alerts_ = std::make_unique<SurfaceLinkAlerts>(
        surface_, [this](const QString& alert_id) { on_alert_button(alert_id); });
    // Eviction orders entries by arrival; a wall clock set back must not
    // reorder them.
    pending_ = std::make_unique<PendingInteractions>(*alerts_, pet::monotonic_seconds,
                                                     std::size_t(bubble::ALERT_QUEUE_LIMIT));
    model_access_ = std::make_unique<ModelAccessAlerts>(*alerts_, link_say(), clock_);
    llm_errors_ = std::make_unique<LlmErrorAlerts>(*alerts_, link_say(), clock_);
    unknown_bridge_ = std::make_unique<UnknownBridgeNotices>(clock_);
}

LinkSay AgentLinkManager::link_say() {
    return [this](std::string_view key, const QString& fallback, const QString& route,
                  const Json& values) { return dialogue_.say(key, fallback, route, values); };
}

void AgentLinkManager::wire_interactions(BaseAgentMonitor& monitor) {
    using M = BaseAgentMonitor;
    // Connected before anything else reads the record: a turn's end
    // releases its requests before the same record is presented.
    if (monitor.agent_key() == QLatin1String("kyv")) {
        connect(&monitor, &M::raw_record, this, &AgentLinkManager::on_interaction_lifecycle);
    }
    connect(&monitor, &M::approval_requested, this, [this](const QString& agent, const Json& r) {
        on_interaction_request(InteractionKind::Approval, agent, r);
    });
    connect(&monitor, &M::question_requested, this, [this](const QString& agent, const Json& r) {
        on_interaction_request(InteractionKind::Question, agent, r);
    });
    connect(&monitor, &M::zuzazo_requested, this, [this](const QString& agent, const Json& r) {
        on_interaction_request(InteractionKind::Zuzazo, agent, r);
    });
    connect(&monitor, &M::approval_resolved, this, [this](const QString& agent, const Json& r) {
        on_interaction_resolved(InteractionKind::Approval, agent, r);
    });
    connect(&monitor, &M::question_resolved, this, [this](const QString& agent, const Json& r) {
        on_interaction_resolved(InteractionKind::Question, agent, r);
    });
    connect(&monitor, &M::zuzazo_resolved, this, [this](const QString& agent, const Json& r) {
        on_interaction_resolved(InteractionKind::Zuzazo, agent, r);
    });
    connect(&monitor, &M::normalized_event, this, &AgentLinkManager::on_normalized_event);
    connect(&monitor, &M::execution_failed, this, &AgentLinkManager::on_execution_failed);
}

void AgentLinkManager::on_interaction_request(InteractionKind kind, const QString& agent,
                                              const Json& record) {
    RequestContext context;
    context.agent = agent;
    context.name = builtin_name_or_key(agent);
    context.owner = record_writer_owner(record);
    const QString session = record_session(record);
    context.prefix = session_prefix(session, dialogue_.sessions().display_name(session));
    context.conditional = dialogue_.session_conditional(record);
    context.say = link_say();
    context.tool_label = [](const QString& tool) { return tool_label(tool); };
    std::optional<InteractionRequest> request;
    switch (kind) {
        case InteractionKind::Approval:
            request = approval_request(context, record);
            break;
        case InteractionKind::Question:
            request = question_request(context, record);
            break;
        case InteractionKind::Zuzazo:
            request = zuzazo_request(context, record);
            break;
    }
    if (request && pending_->register_interaction(*request)) {
        saw_alert_.insert(agent);
        if (context.owner) {
            writers_.set_mark(WriterMark::Alert, agent, *context.owner, true);
        }
    }
    sync_redelivery_timer();
}

void AgentLinkManager::on_interaction_resolved(InteractionKind kind, const QString& agent,
                                               const Json& record) {
    switch (kind) {
        case InteractionKind::Approval:
            pending_->on_approval_resolved(agent, record);
            break;
        case InteractionKind::Question:
            pending_->on_question_resolved(agent, record);
            break;
        case InteractionKind::Zuzazo:
            pending_->on_zuzazo_resolved(agent, record);
            break;
    }
    sync_redelivery_timer();
}

void AgentLinkManager::on_interaction_lifecycle(const QString& agent, const Json& record) {
    pending_->on_lifecycle_record(agent, record, record_writer_owner(record));
    sync_redelivery_timer();
}

void AgentLinkManager::on_bridge_owner_attested(const QString& agent, const Json& record) {
    if (const WriterOwner owner = record_writer_owner(record)) {
        pending_->attest_owner(agent, record, *owner);
    }
    sync_redelivery_timer();
}

void AgentLinkManager::on_normalized_event(const agent_event_normalizer::SemanticEventPtr& event) {
    if (!event) {
        return;
    }
    model_access_->on_semantic_event(*event);
    if (event->semantic_kind() != agent_event_normalizer::SemanticKind::InteractionResolved) {
        return;
    }
    const auto& resolved =
        static_cast<const agent_event_normalizer::InteractionResolvedEvent&>(*event);
    if (!pending_->on_resolved_event(resolved)) {
        log::debug("interaction/resolved unmatched source=" + resolved.source +
                   " session=" + resolved.session_id);
    }
    sync_redelivery_timer();
}

void AgentLinkManager::on_user_action(const QString& agent, const Json& record) {
    if (pet_hidden()) {
        return;
    }
    pending_->on_user_action(agent, record);
    sync_redelivery_timer();
}

int AgentLinkManager::clear_owned_interactions(const QString& agent, const WriterOwner& owner,
                                               const QString& session, bool trusted) {
    const int closed = pending_->clear_owned(agent, owner, session, trusted);
    sync_redelivery_timer();
    return closed;
}

int AgentLinkManager::redeliver_pending_interactions() {
    const int delivered = pending_->redeliver();
    sync_redelivery_timer();
    return delivered;
}

std::vector<PendingInteraction> AgentLinkManager::pending_interactions_for(
    const QString& agent_key) const {
    return pending_->pending_for(agent_key);
}

void AgentLinkManager::dismiss_all_interactions() {
    clear_model_access_alerts();
    pending_->dismiss_all();
    sync_redelivery_timer();
}

void AgentLinkManager::sync_redelivery_timer() {
    const std::optional<int> interval = pending_->redelivery_interval_ms();
    if (!interval) {
        timers_->stop(redelivery_timer_);
        redelivery_timer_ = 0;
        return;
    }
    if (redelivery_timer_ != 0 && redelivery_ms_ == *interval) {
        return;
    }
    timers_->stop(redelivery_timer_);
    redelivery_ms_ = *interval;
    redelivery_timer_ = timers_->start(*interval, [this] { on_redelivery_tick(); });
}

void AgentLinkManager::on_redelivery_tick() {
    redelivery_timer_ = 0;
    pending_->on_redelivery_tick();
    sync_redelivery_timer();
}

void AgentLinkManager::rearm_dismissal(std::map<QString, LinkTimers::Id>& timers,
                                       const QString& key, int ms, std::function<void()> dismiss) {
    if (const auto it = timers.find(key); it != timers.end()) {
        timers_->stop(it->second);
    }
    timers[key] = timers_->start(ms, [&timers, key, dismiss = std::move(dismiss)] {
        timers.erase(key);
        dismiss();
    });
}

void AgentLinkManager::on_alert_button(const QString& alert_id) {
    const QString model_prefix = ModelAccessAlerts::alert_id({});
    const QString llm_prefix = LlmErrorAlerts::alert_id({});
    if (alert_id.startsWith(model_prefix)) {
        const QString key = alert_id.mid(model_prefix.size());
        if (const auto it = model_access_timers_.find(key); it != model_access_timers_.end()) {
            timers_->stop(it->second);
            model_access_timers_.erase(it);
        }
        model_access_->dismiss(key);
    } else if (alert_id.startsWith(llm_prefix)) {
        const QString key = alert_id.mid(llm_prefix.size());
        if (const auto it = llm_error_timers_.find(key); it != llm_error_timers_.end()) {
            timers_->stop(it->second);
            llm_error_timers_.erase(it);
        }
        llm_errors_->dismiss(key);
    }
}

void AgentLinkManager::clear_model_access_alerts() {
    for (const auto& [key, timer] : model_access_timers_) {
        timers_->stop(timer);
    }
    model_access_timers_.clear();
    model_access_->clear();
}

void AgentLinkManager::stop_notice_timers() {
    timers_->stop(redelivery_timer_);
    redelivery_timer_ = 0;
    for (auto* timers : {&model_access_timers_, &llm_error_timers_}) {
        for (const auto& [key, timer] : *timers) {
            timers_->stop(timer);
        }
        timers->clear();
    }
}

void AgentLinkManager::on_execution_failed(const QString& agent, const Json& payload) {
    // The marks come first, also for a hidden pet: the turn's end must not
    // be reported as a success.
    saw_error_.insert(agent);
    saw_alert_.insert(agent);
    if (const WriterOwner owner = record_writer_owner(payload)) {
        writers_.set_mark(WriterMark::Error, agent, *owner, true);
        writers_.set_mark(WriterMark::Alert, agent, *owner, true);
    }
    if (pet_hidden()) {
        return;
    }
    const std::optional<AlertSpec> alert =
        execution_failure_alert(link_say(), agent, builtin_name_or_key(agent), payload,
                                dialogue_.session_conditional(payload),
                                model_access_->active(notice_session_key(agent, payload)));
    if (!alert) {
        return;
    }
    if (const std::optional<QString> anim = pick_fail_anim(surface_.acts())) {
        surface_.request_link_anim(*anim);
    }
    alerts_->show_alert(*alert);
}

void AgentLinkManager::on_model_access(const QString& agent, const Json& record) {
    if (pet_hidden()) {
        return;
    }
    const QString session = field_text(record, "sessionId");
    const std::optional<ModelAccessAlerts::Shown> shown = model_access_->on_record(
        agent, record, session.isEmpty() ? QString() : dialogue_.sessions().session_name(session));
    if (!shown) {
        return;
    }
    const int ms = std::max(MIN_DISMISS_MS, int(std::lround(shown->dismiss_after_s * 1000.0)));
    rearm_dismissal(model_access_timers_, shown->key, ms,
                    [this, key = shown->key] { model_access_->dismiss(key); });
}

void AgentLinkManager::on_llm_error(const QString& agent, const Json& record) {
    // An AI-service error after the turn was declared over makes its end
    // a failure, whether or not anyone sees the alert.
    abort_done_check_on_error(agent, record_writer_owner(record).value_or(QString()));
    if (pet_hidden()) {
        return;
    }
    if (const std::optional<QString> key = llm_errors_->on_record(agent, record)) {
        rearm_dismissal(llm_error_timers_, *key, LlmErrorAlerts::DURATION_MS,
                        [this, key = *key] { llm_errors_->dismiss(key); });
    }
}

void AgentLinkManager::on_unknown_bridge_event(const QString& agent, const Json& record) {
    const std::optional<QString> text =
        unknown_bridge_->on_record(link_say(), agent, display_name(agent), record);
    if (text && surface_.offers_show_bubble()) {
        surface_.show_bubble(*text, UnknownBridgeNotices::DURATION_MS);
    }
}

}  // namespace pet::agent_link
