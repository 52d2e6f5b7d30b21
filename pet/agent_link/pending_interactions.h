// The table of blocking interactions an agent waits on (approvals,
// questions, plug-in run requests): one sticky alert per logical request,
// the writers waiting on it, resolution frames that close exactly the entry
// they identify, releases by owners, and redelivery to a pet that could not
// show the alert when it came. Plain values over an injected clock and an
// alert port, so that the link manager owns one and forwards its monitor
// slots here. GUI thread.
#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "pet/agent_link/agent_event_normalizer.h"
#include "pet/agent_link/link_alert.h"
#include "pet/base/json_dialect.h"

namespace pet::agent_link {

enum class InteractionKind { Approval, Question, Zuzazo };

QString interaction_kind_word(InteractionKind kind);
std::optional<InteractionKind> interaction_kind_from_word(const QString& word);

// The identity fields, consulted in this order.
struct InteractionIdentities {
    QString request_id;
    QString rpc_id;
    QString approval_id;
    QString call_id;

    bool empty() const;
    // Two requests are one when any non-empty field equals its counterpart.
    bool shares_with(const InteractionIdentities& other) const;
};

// The id of an interaction: the first non-empty identity with its field
// name, after kind and agent, and the session when there is one; agent,
// value and session escaped so that a ':' in a value cannot imitate the
// structure. Nothing when every identity is empty.
std::optional<QString> interaction_key(const QString& agent, InteractionKind kind,
                                       const InteractionIdentities& ids, const QString& session);
QString identity_key_part(const QString& value);

// The owner of a record: nothing for an unknown owner (the converger's
// aggregate), an empty text for the owner-less bucket.
using WriterOwner = std::optional<QString>;

struct InteractionRequest {
    InteractionKind kind = InteractionKind::Approval;
    QString agent;
    QString text;
    WriterOwner owner;
    InteractionIdentities ids;
    QString session;
    QString tool;                                // approvals
    json::Json questions = json::Json::array();  // questions
};

struct PendingInteraction {
    QString id;
    InteractionKind kind = InteractionKind::Approval;
    QString text;
    QString alert_id;
    QString agent;
    int priority = 0;
    std::vector<QString> owners;
    bool owners_overflow = false;
    double ts_mono = 0.0;
    bool delivered = false;
    QString session;
    InteractionIdentities ids;
    QString tool;
    json::Json questions = json::Json::array();
};

class PendingInteractions {
  public:
    static constexpr std::size_t OWNERS_MAX = 32;  // the converger's writer bound
    static constexpr int PRIORITY = 0;
    static constexpr int REDELIVER_FIRST_MS = 1000;
    static constexpr int REDELIVER_MAX_MS = 5000;

    // `capacity` is the alert queue's limit: an entry beyond it could not
    // wait in the queue, and would be counted delivered while dropped.
    PendingInteractions(LinkAlerts& alerts, std::function<double()> mono_clock,
                        std::size_t capacity);

    // Registers or updates the request; its id, or nothing when it has no
    // identity. Repeated deliveries update one entry and one alert.
    std::optional<QString> register_interaction(const InteractionRequest& request);

    // A request record the host monitor skipped as another writer's
    // duplicate still proves that writer waits: its owner joins the entry.
    // True when merged.
    bool attest_owner(const QString& agent, const json::Json& record, const QString& owner);

    // A raw host record that ends a turn or reports idle/sleeping releases
    // what its writer owns. The number of entries closed.
    int on_lifecycle_record(const QString& agent, const json::Json& record,
                            const WriterOwner& owner);
    int clear_owned(const QString& agent, const WriterOwner& owner, const QString& session = {},
                    bool trusted = false);

    // Resolution frames: "approval/decided", "approval/resolved",
    // "question/resolved", "zuzazo/request-run-resolved". The id closed.
    std::optional<QString> on_approval_resolved(const QString& agent, const json::Json& payload);
    std::optional<QString> on_question_resolved(const QString& agent, const json::Json& payload);
    std::optional<QString> on_zuzazo_resolved(const QString& agent, const json::Json& payload);
    // The host's user action; the caller passes it only while the pet is
    // visible.
    std::optional<QString> on_user_action(const QString& agent, const json::Json& record);
    // An interaction-resolved semantic event.
    std::optional<QString> on_resolved_event(const QString& kind_word, const QString& source,
                                             const QString& session,
                                             const InteractionIdentities& ids);
    std::optional<QString> on_resolved_event(
        const agent_event_normalizer::InteractionResolvedEvent& event);

    // The one matcher of every resolution frame: exactly one candidate
    // closes; several close nothing and leave a warning.
    std::optional<QString> resolve_matching(InteractionKind kind, const QString& agent,
                                            const QString& session,
                                            const InteractionIdentities& ids);
    std::optional<QString> resolve_identity_less(InteractionKind kind, const QString& agent,
                                                 const QString& session);
    bool resolve(const QString& id);

    // Every pending request is void (the host went offline). The caller
    // clears the model-access alerts first.
    void dismiss_all();

    int redeliver();
    // The redelivery timer's tick: presents again what did not reach a pet
    // and backs off 1 → 2 → 4 → 5 s while nothing gets through.
    void on_redelivery_tick();
    // The interval the manager's repeating timer runs at; nothing: stopped.
    std::optional<int> redelivery_interval_ms() const { return redeliver_interval_ms_; }

    std::vector<PendingInteraction> pending_for(const QString& agent) const;
    const std::vector<PendingInteraction>& entries() const { return entries_; }
    int overflow_count() const { return overflow_count_; }

  private:
    PendingInteraction* find(const QString& id);
    PendingInteraction* existing_for(InteractionKind kind, const QString& agent,
                                     const QString& session, const InteractionIdentities& ids);
    bool admit();
    bool merge_owner(PendingInteraction& entry, const QString& owner);
    bool release_owner(PendingInteraction& entry, const WriterOwner& owner, bool trusted,
                       const QString& session);
    bool show(PendingInteraction& entry);
    bool any_undelivered() const;
    std::optional<QString> on_resolved_frame(InteractionKind kind, const QString& agent,
                                             const json::Json& payload);

    LinkAlerts& alerts_;
    std::function<double()> mono_clock_;
    std::size_t capacity_;
    std::vector<PendingInteraction> entries_;  // in insertion order
    int overflow_count_ = 0;
    std::optional<int> redeliver_interval_ms_;
};

}  // namespace pet::agent_link
