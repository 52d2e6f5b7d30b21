// The state pipeline, activity bubbles and the turn's end confirmation of
// AgentLinkManager.
#include <algorithm>
#include <cmath>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/link_bubble_gate.h"
#include "pet/agent_link/link_surface.h"
#include "pet/agent_link/link_work_rules.h"
#include "pet/base/logging.h"
#include "pet/bubble/bubble_text_truncate.h"

namespace pet::agent_link {
namespace {

using json::Json;

constexpr int START_BUBBLE_MS = 3000;
constexpr int ACTIVITY_BUBBLE_MS = 2600;

bool is_rest_state(const QString& state) {
    return state == QLatin1String("idle") || state == QLatin1String("sleeping");
}

Json name_value(const QString& name) {
    return Json{{"name", name.toStdString()}};
}

}  // namespace

void AgentLinkManager::on_agent_state(const QString& agent, const QString& state_in, int gen,
                                      const std::optional<QString>& owner) {
    if (!gen_current(agent, gen)) {
        return;
    }
    QString state = state_in;
    QString writer_prev;
    if (owner) {
        writer_prev = writers_.set_state(agent, *owner, state_in).value_or(QString());
        if (const QString folded = writers_.folded(agent); !folded.isEmpty()) {
            state = folded;
        }
    }
    // A writer at rest waits on nothing any more.
    if (is_rest_state(state) && !idle_clear_scoped_) {
        clear_owned_interactions(agent, owner);
    }
    const bool hidden = pet_hidden();
    if (!hidden) {
        surface_.mark_activity();
    }
    const QString prev = last_raw(agent);
    last_raw_[agent] = state;

    if (is_busy_state(state) && !is_busy_state(prev)) {
        if (!hidden) {
            sounds_.play("start", agent);
        }
        // Measured also for a hidden pet: it may be shown before the end.
        cost_note_start(agent);
    } else if (state == QLatin1String("error") && prev != QLatin1String("error")) {
        if (!hidden) {
            sounds_.play("error", agent);
        }
    }

    // A named writer's turn runs on its own states: another writer keeping
    // the agent busy neither cancels its confirmation nor clears its marks.
    const bool named = owner && !owner->isEmpty();
    apply_marks(agent, owner.value_or(QString()), named ? state_in : state,
                named ? writer_prev : prev, writer_prev);
    present(agent, state, prev);
}

void AgentLinkManager::apply_marks(const QString& agent, const QString& owner, const QString& state,
                                   const QString& prev, const QString& writer_prev) {
    const QString error = QStringLiteral("error");
    if (is_busy_state(state)) {
        cancel_done_check_for_owner(agent, owner);
        saw_alert_.erase(agent);
        writers_.set_mark(WriterMark::Alert, agent, owner, false);
        // An error followed directly by work is a retry within the turn; a
        // failure noted after the turn had ended belongs to that turn.
        const bool after_done = error_after_done_.count(agent) != 0;
        if (prev != error || after_done) {
            saw_error_.erase(agent);
        }
        if (writer_prev != error || after_done) {
            writers_.set_mark(WriterMark::Error, agent, owner, false);
        }
        error_after_done_.erase(agent);
    } else if ((state == QLatin1String("attention") || state == error) && is_busy_state(prev)) {
        saw_alert_.insert(agent);
        writers_.set_mark(WriterMark::Alert, agent, owner, true);
        if (state == error) {
            saw_error_.insert(agent);
            writers_.set_mark(WriterMark::Error, agent, owner, true);
        }
        schedule_done_check(agent, QStringLiteral("edge"), owner);
    } else if (state == error) {
        abort_done_check_on_error(agent, owner);
    } else if (is_rest_state(state) && is_busy_state(prev)) {
        schedule_done_check(agent, QStringLiteral("edge"), owner);
    } else if (state == QLatin1String("success") && is_busy_state(prev)) {
        if (!error_marked(agent, owner)) {
            schedule_done_check(agent, QStringLiteral("success"), owner);
        }
    }
}

void AgentLinkManager::present(const QString& agent, const QString& state, const QString& prev) {
    const auto applied = last_applied_.find(agent);
    if (applied != last_applied_.end() && applied->second.first == state) {
        drop_held(agent);
        return;
    }
    const double now = clock_();
    if (applied != last_applied_.end() && now - applied->second.second < min_interval_) {
        // Kept, not lost: working → error within the interval still shows.
        hold_back(agent, state, prev, applied->second.second + min_interval_ - now);
        return;
    }
    drop_held(agent);
    last_applied_[agent] = {state, now};
    log::info(QStringLiteral("Agent 状态变更 [%1]: %2").arg(agent, state).toStdString());
    show_state(agent, state, prev);
}

void AgentLinkManager::hold_back(const QString& agent, const QString& state, const QString& prev,
                                 double wait_s) {
    drop_held(agent);
    const int ms = std::max(1, static_cast<int>(std::ceil(wait_s * 1000.0)));
    held_[agent] =
        HeldState{timers_->start(ms, [this, agent] { release_held(agent); }), state, prev};
}

void AgentLinkManager::release_held(const QString& agent) {
    const auto it = held_.find(agent);
    if (it == held_.end()) {
        return;
    }
    const HeldState held = it->second;
    held_.erase(it);
    if (shutdown_ || !monitor_generation(agent) || last_raw(agent) != held.state) {
        return;
    }
    present(agent, held.state, held.prev);
}

void AgentLinkManager::drop_held(const QString& agent) {
    if (const auto it = held_.find(agent); it != held_.end()) {
        timers_->stop(it->second.timer);
        held_.erase(it);
    }
}

void AgentLinkManager::show_state(const QString& agent, const QString& state, const QString& prev) {
    const bool hidden = pet_hidden();
    if (is_busy_state(state)) {
        // The rotation moves on even for a hidden pet.
        if (const std::optional<QString> name = next_link_anim_rotation(); name && !hidden) {
            surface_.request_link_anim(*name);
        }
        maybe_notify_start(agent, prev, state);
    } else if (state == QLatin1String("attention") && !is_busy_state(prev)) {
        const QString name = builtin_name_or_key(agent);
        gate_->show(
            dialogue_.say("agent.attention", QStringLiteral("主人，Agent 这边需要你看一眼～"),
                          agent, name_value(name)),
            true);
    } else if (state == QLatin1String("error") && !is_busy_state(prev)) {
        const QString name = builtin_name_or_key(agent);
        gate_->show(dialogue_.say("agent.error", QStringLiteral("Agent 执行好像遇到报错了…"), agent,
                                  name_value(name)),
                    true);
    } else if (is_rest_state(state) && !hidden) {
        return_to_idle();
    }
}

void AgentLinkManager::maybe_notify_start(const QString& agent, const QString& prev,
                                          const QString& state) {
    if (is_busy_state(prev)) {
        return;
    }
    const QString name = display_name(agent);
    if (state == QLatin1String("thinking")) {
        gate_->show(dialogue_.thinking_text(agent, name), false, START_BUBBLE_MS);
        return;
    }
    gate_->show(
        dialogue_.say("start", name + QStringLiteral(" 开始干活啦～"), agent, name_value(name)),
        false, START_BUBBLE_MS);
}

void AgentLinkManager::return_to_idle() {
    if (surface_.offers_request_link_idle()) {
        surface_.request_link_idle();
        return;
    }
    if (surface_.offers_switch_clip()) {
        if (const QStringList idles = surface_.idles(); !idles.isEmpty()) {
            surface_.switch_clip(idles.first());
        }
    }
}

std::optional<QString> AgentLinkManager::next_link_anim_rotation() {
    const QStringList acts = surface_.acts();
    if (acts.isEmpty()) {
        return std::nullopt;
    }
    return link_anim_at(link_pools(acts), ++link_seq_);
}

std::optional<QString> AgentLinkManager::next_busy_anim() {
    if (any_agent_raw_busy()) {
        return next_link_anim_rotation();
    }
    // The next turn starts again with the first main animation.
    link_seq_ = 0;
    return std::nullopt;
}

void AgentLinkManager::on_agent_activity(const QString& agent, const QString& tool, int gen) {
    if (!gen_current(agent, gen)) {
        return;
    }
    surface_.mark_activity();
    const QString trimmed = tool.trimmed();
    const QString label = tool_label(trimmed).value_or(QString::fromUtf8(UNKNOWN_TOOL_LABEL));
    const double now = clock_();
    if (const auto last = last_activity_.find(agent); last != last_activity_.end()) {
        const double age = now - last->second.second;
        if ((last->second.first == label && age < ACTIVITY_SAME_LABEL) ||
            age < ACTIVITY_MIN_INTERVAL) {
            return;
        }
    }
    if (now - activity_global_last_ < ACTIVITY_GLOBAL_MIN) {
        return;
    }
    last_activity_[agent] = {label, now};
    activity_global_last_ = now;

    Json values = Json::object();
    if (const Json* record = dialogue_.last_tool_record(agent)) {
        values = dialogue_.session_conditional(*record);
        for (const char* name : {"callId", "step"}) {
            if (const auto it = record->find(name); it != record->end() && !it->is_null()) {
                values[name] = *it;
            }
        }
    }
    const QString name = display_name(agent);
    values["name"] = name.toStdString();
    values["tool"] = trimmed.toStdString();
    values["label"] = label.toStdString();
    const QString text =
        dialogue_.say(activity_phrase_key(trimmed),
                      name + QLatin1Char(' ') + label + QStringLiteral("…"), agent, values);
    gate_->show(bubble::truncate_bubble_text(text, ACTIVITY_TEXT_LIMIT), false, ACTIVITY_BUBBLE_MS);
}

// --- writer marks ------------------------------------------------------------

bool AgentLinkManager::writer_marked(WriterMark mark, const std::set<QString>& agents,
                                     const QString& agent, const QString& owner) const {
    if (owner.isEmpty()) {
        return agents.count(agent) != 0;
    }
    if (writers_.has_mark(mark, agent, owner)) {
        return true;
    }
    // Marks from sources without writers still apply to every writer.
    return agents.count(agent) != 0 && !writers_.agent_has_marks(mark, agent);
}

bool AgentLinkManager::error_marked(const QString& agent, const QString& owner) const {
    return writer_marked(WriterMark::Error, saw_error_, agent, owner);
}

bool AgentLinkManager::alert_marked(const QString& agent, const QString& owner) const {
    return writer_marked(WriterMark::Alert, saw_alert_, agent, owner);
}

// --- the turn's end ------------------------------------------------------------

void AgentLinkManager::schedule_done_check(const QString& agent, const QString& cause,
                                           const QString& owner) {
    cancel_done_check(agent);
    const std::optional<int> gen = monitor_generation(agent);
    const LinkTimers::Id timer =
        timers_->start(DONE_CONFIRM_MS, [this, agent, gen] { fire_done(agent, gen); });
    done_[agent] = DoneCheck{timer, cause, owner};
}

void AgentLinkManager::cancel_done_check(const QString& agent) {
    if (const auto it = done_.find(agent); it != done_.end()) {
        timers_->stop(it->second.timer);
        done_.erase(it);
    }
}

void AgentLinkManager::cancel_done_check_for_owner(const QString& agent, const QString& owner) {
    const auto it = done_.find(agent);
    if (it == done_.end()) {
        return;
    }
    if (!it->second.owner.isEmpty() && it->second.owner != owner) {
        return;
    }
    cancel_done_check(agent);
}

void AgentLinkManager::abort_done_check_on_error(const QString& agent, const QString& owner) {
    if (!done_.count(agent)) {
        return;
    }
    saw_error_.insert(agent);
    saw_alert_.insert(agent);
    writers_.set_mark(WriterMark::Error, agent, owner, true);
    writers_.set_mark(WriterMark::Alert, agent, owner, true);
    error_after_done_.insert(agent);
    cancel_done_check_for_owner(agent, owner);
}

void AgentLinkManager::fire_done(const QString& agent, std::optional<int> gen) {
    const auto pending = done_.find(agent);
    if (pending == done_.end()) {
        return;
    }
    const QString owner = pending->second.owner;
    done_.erase(pending);
    if (gen && !gen_current(agent, *gen)) {
        return;
    }
    const bool hidden = pet_hidden();
    const bool named = !owner.isEmpty();
    const std::optional<QString> writer_state =
        named ? writers_.state_of(agent, owner) : std::nullopt;
    const QString context = writer_state ? *writer_state : last_raw(agent);
    if (named && is_busy_state(last_raw(agent)) && !writers_.other_writer_busy(agent, owner)) {
        return;
    }
    if (is_busy_state(context)) {
        return;
    }
    const bool dirty = error_marked(agent, owner) || context == QLatin1String("error");
    if (!hidden && !dirty) {
        sounds_.play("done", agent);
    }
    const double now = clock_();
    if (const auto last = done_cooldown_.find(agent);
        last != done_cooldown_.end() && now - last->second < DONE_COOLDOWN_S) {
        cost_abort(agent);
        return;
    }
    done_cooldown_[agent] = now;

    const QString name = display_name(agent);
    // A failed turn never reads as a success, even when work after the
    // error cleared its attention mark.
    const QString text =
        dirty || alert_marked(agent, owner)
            ? dialogue_.say("done.attention",
                            name + QStringLiteral(" 那边停了，结果怎么样要主人自己看一眼哦"), agent,
                            name_value(name))
            : dialogue_.say("done.success", name + QStringLiteral(" 干完活啦，去看看成果吧～"),
                            agent, name_value(name));
    saw_alert_.erase(agent);
    writers_.set_mark(WriterMark::Alert, agent, owner, false);
    if (hidden) {
        surface_.redirect_hidden_bubble(text, LinkBubbleGate::DEFAULT_DURATION_MS);
        cost_abort(agent);
        return;
    }
    if (!any_agent_raw_busy()) {
        return_to_idle();
        last_applied_[agent] = {QStringLiteral("idle"), now};
    }
    gate_->show(text, true, LinkBubbleGate::DEFAULT_DURATION_MS);
    cost_finish(agent);
}

void AgentLinkManager::retire_agent_presentation(const QString& agent) {
    cancel_done_check(agent);
    drop_held(agent);
    saw_error_.erase(agent);
    saw_alert_.erase(agent);
    error_after_done_.erase(agent);
    last_raw_.erase(agent);
    last_applied_.erase(agent);
    writers_.forget_agent(agent);
    done_cooldown_.erase(agent);
    kyv_turn_ids_.erase(agent);
    sounds_.forget_agent(agent);
}

}  // namespace pet::agent_link
