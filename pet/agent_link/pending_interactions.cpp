#include "pet/agent_link/pending_interactions.h"

#include <algorithm>
#include <utility>

#include "pet/agent_link/link_record_fields.h"
#include "pet/base/json_text.h"
#include "pet/base/logging.h"
#include "pet/base/text_chars.h"

namespace pet::agent_link {

namespace {

constexpr const char* ID_FIELD_NAMES[] = {"request_id", "rpc_id", "approval_id", "call_id"};

const QString* id_fields(const InteractionIdentities& ids, int index) {
    switch (index) {
        case 0:
            return &ids.request_id;
        case 1:
            return &ids.rpc_id;
        case 2:
            return &ids.approval_id;
        default:
            return &ids.call_id;
    }
}

bool sessions_compatible(const QString& a, const QString& b) {
    return a.isEmpty() || b.isEmpty() || a == b;
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

InteractionIdentities frame_identities(const json::Json& payload) {
    return {first_field_text(payload, {"requestId", "request_id"}),
            first_field_text(payload, {"rpcId", "rpc_id"}),
            first_field_text(payload, {"approvalId", "approval_id"}),
            first_field_text(payload, {"callId", "call_id"})};
}

QString frame_session(const json::Json& payload) {
    return first_field_text(payload, {"sessionId", "session_id"});
}

json::Json identities_json(const InteractionIdentities& ids) {
    json::Json out = json::Json::object();
    for (int i = 0; i < 4; ++i) {
        if (!id_fields(ids, i)->isEmpty()) {
            out[ID_FIELD_NAMES[i]] = utf8(*id_fields(ids, i));
        }
    }
    return out;
}

}  // namespace

QString interaction_kind_word(InteractionKind kind) {
    switch (kind) {
        case InteractionKind::Approval:
            return QStringLiteral("approval");
        case InteractionKind::Question:
            return QStringLiteral("question");
        case InteractionKind::Zuzazo:
            return QStringLiteral("zuzazo");
    }
    return {};
}

std::optional<InteractionKind> interaction_kind_from_word(const QString& word) {
    for (InteractionKind kind :
         {InteractionKind::Approval, InteractionKind::Question, InteractionKind::Zuzazo}) {
        if (interaction_kind_word(kind) == word) {
            return kind;
        }
    }
    return std::nullopt;
}

bool InteractionIdentities::empty() const {
    return request_id.isEmpty() && rpc_id.isEmpty() && approval_id.isEmpty() && call_id.isEmpty();
}

bool InteractionIdentities::shares_with(const InteractionIdentities& other) const {
    for (int i = 0; i < 4; ++i) {
        const QString& mine = *id_fields(*this, i);
        if (!mine.isEmpty() && mine == *id_fields(other, i)) {
            return true;
        }
    }
    return false;
}

QString identity_key_part(const QString& value) {
    QString out = value;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char(':'), QStringLiteral("\\:"));
    return out;
}

std::optional<QString> interaction_key(const QString& agent, InteractionKind kind,
                                       const InteractionIdentities& ids, const QString& session) {
    for (int i = 0; i < 4; ++i) {
        const QString& value = *id_fields(ids, i);
        if (value.isEmpty()) {
            continue;
        }
        QStringList parts{interaction_kind_word(kind), identity_key_part(agent),
                          QString::fromLatin1(ID_FIELD_NAMES[i]), identity_key_part(value)};
        if (!session.isEmpty()) {
            parts << identity_key_part(session);
        }
        return parts.join(QLatin1Char(':'));
    }
    return std::nullopt;
}

PendingInteractions::PendingInteractions(LinkAlerts& alerts, std::function<double()> mono_clock,
                                         std::size_t capacity)
    : alerts_(alerts),
      mono_clock_(std::move(mono_clock)),
      capacity_(std::max<std::size_t>(1, capacity)) {}

PendingInteraction* PendingInteractions::find(const QString& id) {
    for (PendingInteraction& entry : entries_) {
        if (entry.id == id) {
            return &entry;
        }
    }
    return nullptr;
}

PendingInteraction* PendingInteractions::existing_for(InteractionKind kind, const QString& agent,
                                                      const QString& session,
                                                      const InteractionIdentities& ids) {
    for (PendingInteraction& entry : entries_) {
        if (entry.kind == kind && entry.agent == agent &&
            sessions_compatible(session, entry.session) && entry.ids.shares_with(ids)) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<QString> PendingInteractions::register_interaction(
    const InteractionRequest& request) {
    std::optional<QString> id;
    std::vector<QString> owners;
    bool latch = false;
    QString alert_id;
    if (PendingInteraction* found =
            existing_for(request.kind, request.agent, request.session, request.ids)) {
        id = found->id;
        owners = found->owners;
        latch = found->owners_overflow;
        alert_id = found->alert_id;
    } else {
        id = interaction_key(request.agent, request.kind, request.ids, request.session);
        if (!id) {
            return std::nullopt;
        }
        if (!admit()) {
            return std::nullopt;
        }
    }

    PendingInteraction entry;
    entry.id = *id;
    entry.kind = request.kind;
    entry.text = request.text;
    entry.alert_id = alert_id.isEmpty() ? QStringLiteral("interaction:") + *id : alert_id;
    entry.agent = request.agent;
    entry.priority = PRIORITY;
    entry.owners = std::move(owners);
    entry.owners_overflow = latch;
    entry.ts_mono = mono_clock_();
    entry.session = request.session;
    entry.ids = request.ids;
    entry.tool = request.tool;
    entry.questions = request.questions;
    if (request.owner) {
        merge_owner(entry, *request.owner);
    }

    PendingInteraction* slot = find(*id);
    if (slot != nullptr) {
        *slot = std::move(entry);
    } else {
        entries_.push_back(std::move(entry));
        slot = &entries_.back();
    }
    if (!show(*slot)) {
        redeliver_interval_ms_ = REDELIVER_FIRST_MS;
    }
    return id;
}

bool PendingInteractions::admit() {
    if (entries_.size() < capacity_) {
        return true;
    }
    // The oldest registration among the lowest priority gives way; its
    // request still waits on the agent's side.
    auto victim = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->priority > victim->priority ||
            (it->priority == victim->priority && it->ts_mono < victim->ts_mono)) {
            victim = it;
        }
    }
    ++overflow_count_;
    log::warning(
        QStringLiteral("pending 交互表已满(%1)：%2 kind=%3 alertId=%4 agent=%5 overflowCount=%6")
            .arg(capacity_)
            .arg(QStringLiteral("evict"), interaction_kind_word(victim->kind), victim->alert_id,
                 victim->agent)
            .arg(overflow_count_)
            .toStdString());
    resolve(victim->id);
    return true;
}

bool PendingInteractions::merge_owner(PendingInteraction& entry, const QString& owner) {
    if (std::find(entry.owners.begin(), entry.owners.end(), owner) != entry.owners.end()) {
        return true;
    }
    if (entry.owners.size() >= OWNERS_MAX) {
        // No owner is dropped to make room: the set latches and the release
        // tightens to trusted ends of the entry's own session.
        if (!entry.owners_overflow) {
            log::warning(
                QStringLiteral("pending 交互归属集合已达上限(%1)：后续写者归属只锁存 overflow "
                               "标记，不再并入（已有归属一律保留，收口收紧到可信来源身份）")
                    .arg(OWNERS_MAX)
                    .toStdString());
        }
        entry.owners_overflow = true;
        return false;
    }
    entry.owners.push_back(owner);
    return true;
}

bool PendingInteractions::attest_owner(const QString& agent, const json::Json& record,
                                       const QString& owner) {
    if (!record.is_object()) {
        return false;
    }
    const QString event = field_text(record, "event");
    std::optional<InteractionKind> kind;
    if (event == QLatin1String("approval/request") ||
        event == QLatin1String("approval/requested")) {
        kind = InteractionKind::Approval;
    } else if (event == QLatin1String("question/requested")) {
        kind = InteractionKind::Question;
    } else if (event == QLatin1String("zuzazo/request-run")) {
        // Registered under this kind, so attested under it too.
        kind = InteractionKind::Zuzazo;
    }
    const InteractionIdentities ids = frame_identities(record);
    if (!kind || ids.empty()) {
        return false;
    }
    const QString session = *kind == InteractionKind::Zuzazo
                                ? first_field_text(record, {"agentId", "sessionId"})
                                : frame_session(record);
    PendingInteraction* entry = existing_for(*kind, agent, session, ids);
    if (entry == nullptr) {
        return false;
    }
    merge_owner(*entry, owner);
    log::debug(QStringLiteral("重复投递的写者归属已并进同一交互：owner=%1 kind=%2")
                   .arg(owner, interaction_kind_word(*kind))
                   .toStdString());
    return true;
}

bool PendingInteractions::release_owner(PendingInteraction& entry, const WriterOwner& owner,
                                        bool trusted, const QString& session) {
    if (entry.owners_overflow) {
        return trusted && owner && !owner->isEmpty() &&
               std::find(entry.owners.begin(), entry.owners.end(), *owner) != entry.owners.end() &&
               !session.isEmpty() && session == entry.session;
    }
    if (!owner) {
        return true;
    }
    if (entry.owners.empty()) {
        return owner->isEmpty();
    }
    auto it = std::find(entry.owners.begin(), entry.owners.end(), *owner);
    if (it == entry.owners.end()) {
        return false;
    }
    entry.owners.erase(it);
    return entry.owners.empty();
}

int PendingInteractions::clear_owned(const QString& agent, const WriterOwner& owner,
                                     const QString& session, bool trusted) {
    std::vector<QString> closing;
    for (PendingInteraction& entry : entries_) {
        if (entry.agent == agent && sessions_compatible(session, entry.session) &&
            release_owner(entry, owner, trusted, session)) {
            closing.push_back(entry.id);
        }
    }
    for (const QString& id : closing) {
        resolve(id);
    }
    return static_cast<int>(closing.size());
}

int PendingInteractions::on_lifecycle_record(const QString& agent, const json::Json& record,
                                             const WriterOwner& owner) {
    if (!record.is_object()) {
        return 0;
    }
    const QString event = field_text(record, "event");
    bool trusted = false;
    if (event == QLatin1String("task_complete") || event == QLatin1String("thread_rolled_back") ||
        event == QLatin1String("turn/end") || event == QLatin1String("execution/failed")) {
        trusted = true;
    } else if (event == QLatin1String("AgentStatus")) {
        const QString state = field_text(record, "state");
        if (state != QLatin1String("idle") && state != QLatin1String("sleeping")) {
            return 0;
        }
    } else {
        return 0;
    }
    return clear_owned(agent, owner, frame_session(record), trusted);
}

std::optional<QString> PendingInteractions::resolve_matching(InteractionKind kind,
                                                             const QString& agent,
                                                             const QString& session,
                                                             const InteractionIdentities& ids) {
    std::vector<QString> candidates;
    for (const PendingInteraction& entry : entries_) {
        if (entry.kind == kind && entry.agent == agent &&
            sessions_compatible(session, entry.session) && entry.ids.shares_with(ids)) {
            candidates.push_back(entry.id);
        }
    }
    if (candidates.size() == 1) {
        resolve(candidates.front());
        return candidates.front();
    }
    if (candidates.size() > 1) {
        json::Json shown = json::Json::array();
        for (std::size_t i = 0; i < candidates.size() && i < 4; ++i) {
            shown.push_back(utf8(text::left_chars(candidates[i], 80)));
        }
        const QString origin =
            QStringLiteral("source=%1 session=%2")
                .arg(agent, session.isEmpty() ? QStringLiteral("<unknown>") : session);
        log::warning(
            QStringLiteral("交互收尾帧有 %1 条候选、归属不明：不动任何一条（不批准、不拒绝、不删） "
                           "kind=%2 %3 identity=%4 candidates=%5")
                .arg(candidates.size())
                .arg(interaction_kind_word(kind), origin,
                     QString::fromStdString(printed(identities_json(ids))),
                     QString::fromStdString(printed(shown)))
                .toStdString());
    }
    return std::nullopt;
}

std::optional<QString> PendingInteractions::resolve_identity_less(InteractionKind kind,
                                                                  const QString& agent,
                                                                  const QString& session) {
    std::optional<QString> only;
    for (const PendingInteraction& entry : entries_) {
        if (entry.kind == kind && entry.agent == agent && entry.ids.rpc_id.isEmpty() &&
            sessions_compatible(session, entry.session)) {
            if (only) {
                return std::nullopt;
            }
            only = entry.id;
        }
    }
    if (only) {
        resolve(*only);
    }
    return only;
}

std::optional<QString> PendingInteractions::on_resolved_frame(InteractionKind kind,
                                                              const QString& agent,
                                                              const json::Json& payload) {
    const InteractionIdentities ids = frame_identities(payload);
    const QString session = frame_session(payload);
    if (std::optional<QString> closed = resolve_matching(kind, agent, session, ids)) {
        return closed;
    }
    // A frame with an identity that matched nothing is stale.
    return ids.empty() ? resolve_identity_less(kind, agent, session) : std::nullopt;
}

std::optional<QString> PendingInteractions::on_approval_resolved(const QString& agent,
                                                                 const json::Json& payload) {
    return on_resolved_frame(InteractionKind::Approval, agent, payload);
}

std::optional<QString> PendingInteractions::on_question_resolved(const QString& agent,
                                                                 const json::Json& payload) {
    return on_resolved_frame(InteractionKind::Question, agent, payload);
}

std::optional<QString> PendingInteractions::on_zuzazo_resolved(const QString& agent,
                                                               const json::Json& payload) {
    InteractionIdentities ids;
    ids.request_id = field_text(payload, "requestId");
    return resolve_matching(InteractionKind::Zuzazo, agent,
                            first_field_text(payload, {"agentId", "sessionId"}), ids);
}

std::optional<QString> PendingInteractions::on_user_action(const QString& agent,
                                                           const json::Json& record) {
    const QString action = field_text(record, "action");
    InteractionKind kind;
    if (action == QLatin1String("approval_decided") ||
        action == QLatin1String("approval_resolved")) {
        kind = InteractionKind::Approval;
    } else if (action == QLatin1String("question_resolved")) {
        kind = InteractionKind::Question;
    } else {
        return std::nullopt;
    }
    const InteractionIdentities ids{field_text(record, "requestId"), field_text(record, "rpcId"),
                                    field_text(record, "approvalId"), field_text(record, "callId")};
    const QString session = frame_session(record);
    if (std::optional<QString> closed = resolve_matching(kind, agent, session, ids)) {
        return closed;
    }
    return ids.empty() ? resolve_identity_less(kind, agent, session) : std::nullopt;
}

std::optional<QString> PendingInteractions::on_resolved_event(const QString& kind_word,
                                                              const QString& source,
                                                              const QString& session,
                                                              const InteractionIdentities& ids) {
    std::optional<QString> closed;
    if (std::optional<InteractionKind> kind = interaction_kind_from_word(kind_word)) {
        closed = resolve_matching(*kind, source, session, ids);
    }
    if (!closed) {
        log::debug(QStringLiteral("interaction/resolved unmatched source=%1 session=%2")
                       .arg(source, session)
                       .toStdString());
    }
    return closed;
}

std::optional<QString> PendingInteractions::on_resolved_event(
    const agent_event_normalizer::InteractionResolvedEvent& event) {
    const InteractionIdentities ids{
        QString::fromStdString(event.request_id), QString::fromStdString(event.rpc_id),
        QString::fromStdString(event.approval_id), QString::fromStdString(event.call_id)};
    return on_resolved_event(QString::fromStdString(event.kind),
                             QString::fromStdString(event.source),
                             QString::fromStdString(event.session_id), ids);
}

bool PendingInteractions::resolve(const QString& id) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&id](const PendingInteraction& entry) { return entry.id == id; });
    if (it == entries_.end()) {
        return false;
    }
    const QString alert_id = it->alert_id;
    entries_.erase(it);
    if (entries_.empty()) {
        redeliver_interval_ms_.reset();
    }
    alerts_.resolve_alert(alert_id);
    return true;
}

void PendingInteractions::dismiss_all() {
    if (entries_.empty() && !alerts_.sticky_bubble_active()) {
        return;
    }
    entries_.clear();
    redeliver_interval_ms_.reset();
    alerts_.clear_alerts();
}

bool PendingInteractions::show(PendingInteraction& entry) {
    const bool ready = alerts_.presentation_ready();
    AlertSpec alert;
    alert.text = entry.text;
    alert.id = entry.alert_id;
    alert.priority = entry.priority;
    alert.alert_type = interaction_kind_word(entry.kind);
    alert.sticky = true;
    // Handed over even when no pet can show it now: an application-level
    // alert owner may hold it. Only a pet that could show it and a queue
    // that kept it count as delivered.
    const bool kept = alerts_.show_alert(alert);
    entry.delivered = ready && kept;
    if (!entry.delivered && !redeliver_interval_ms_) {
        redeliver_interval_ms_ = REDELIVER_FIRST_MS;
    }
    return entry.delivered;
}

bool PendingInteractions::any_undelivered() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const PendingInteraction& entry) { return !entry.delivered; });
}

int PendingInteractions::redeliver() {
    if (!any_undelivered() || !alerts_.presentation_ready()) {
        return 0;
    }
    int delivered = 0;
    for (PendingInteraction& entry : entries_) {
        if (!entry.delivered && show(entry)) {
            ++delivered;
        }
    }
    log::debug(QStringLiteral("恢复显示补投阻塞交互：%1 条").arg(delivered).toStdString());
    return delivered;
}

void PendingInteractions::on_redelivery_tick() {
    if (!any_undelivered()) {
        redeliver_interval_ms_.reset();
        return;
    }
    const int interval = redeliver_interval_ms_.value_or(REDELIVER_FIRST_MS);
    if (redeliver() > 0) {
        redeliver_interval_ms_ = interval;
    } else {
        redeliver_interval_ms_ = std::min(interval * 2, REDELIVER_MAX_MS);
    }
    if (!any_undelivered()) {
        redeliver_interval_ms_.reset();
    }
}

std::vector<PendingInteraction> PendingInteractions::pending_for(const QString& agent) const {
    std::vector<PendingInteraction> out;
    for (const PendingInteraction& entry : entries_) {
        if (entry.agent == agent) {
            out.push_back(entry);
        }
    }
    return out;
}

}  // namespace pet::agent_link
