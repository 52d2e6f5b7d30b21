// The Lorvane host's one converged state, folded from the bridge records of
// every host process. Each bridge writer (a host process, or one boot of its
// plug-in) keeps a state machine of its own, so that one writer's idle never
// hides another's work and one writer's answer never releases another's
// approval. Output is edge-triggered: a list of changes of the folded state.
//
// Plain logic over an injected monotonic clock: no threads, no timers, no
// files. The host monitor drives one converger from its poll thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::agent_link {

enum class KyvState {
    Offline,
    Idle,
    Thinking,
    Working,
    WaitingApproval,
    WaitingQuestion,
    Success,
    Error,
};

// The word that travels in signals and that the island compares.
std::string_view kyv_state_word(KyvState state);
std::optional<KyvState> kyv_state_from_word(std::string_view word);

// The state a record stands for; nothing for records the converger ignores
// (unknown events, unknown status words, run requests without approval).
std::optional<KyvState> map_event_to_state(const json::Json& record);

// Typed by a person: `sourceKind` "user" or empty. Text that the agent
// injects carries another kind.
bool is_human_user_message(const json::Json& record);

// The host session a record belongs to: `sessionId`, else `session_id`.
std::string record_session_id(const json::Json& record);

// The ports the online probe tries, ascending and distinct: the host's
// three usual ports, `port`, and KYV_PORT when it is a port number.
std::vector<int> candidate_ports(std::optional<int> port = std::nullopt);

// A change of the folded state; `from` is empty for the first state.
struct KyvStateEdge {
    std::string from;
    std::string to;
    std::string source;  // the event that caused it, often empty
    bool operator==(const KyvStateEdge&) const = default;
};

// A message typed by a person reached the host.
struct KyvHumanMessage {
    std::string session_id;
    std::string text;
    bool operator==(const KyvHumanMessage&) const = default;
};

using KyvOutput = std::variant<KyvStateEdge, KyvHumanMessage>;
using KyvOutputs = std::vector<KyvOutput>;

class KyvStateConverger {
  public:
    static constexpr double APPROVAL_LATCH_TIMEOUT_S = 120.0;
    static constexpr std::size_t SCOPE_REGISTRY_MAX = 32;
    static constexpr int SCOPE_REJECT_LOG_EVERY = 64;

    // Seconds on a monotonic clock; the steady clock by default.
    explicit KyvStateConverger(std::function<double()> clock = {});

    // The writer key of an owner (empty: the unnamed writer) and whether
    // it may keep a state of its own. Logs nothing.
    std::pair<std::string, bool> admit_owner(const std::string& owner);
    void note_rejected_owner(const std::string& key);
    // Writers busy or waiting for the user, oldest first: the ones whose
    // death would leave the pet stuck.
    std::vector<std::string> owners_needing_liveness() const;
    std::optional<KyvState> current_state() const;

    void reset();
    KyvOutputs retire_scope(const std::string& owner);
    KyvOutputs handle_record(const json::Json& record, const std::string& owner = {});
    KyvOutputs set_online(bool online);
    // Releases latches the host never resolved.
    KyvOutputs tick();

  private:
    // A writer blocked on the user, since when.
    struct Latch {
        std::optional<double> since;
        bool pending() const { return since.has_value(); }
    };
    struct WriterScope {
        std::optional<KyvState> state;
        long long seq = 0;
        Latch approval;
        Latch question;
        bool waiting() const { return approval.pending() || question.pending(); }
    };

    std::optional<KyvState> fold() const;
    void emit_edge(KyvOutputs& out, std::optional<KyvState> before, std::string source);
    void append_edge(KyvOutputs& out, std::optional<KyvState> before, KyvState after,
                     std::string source);
    bool reclaim_quiet_scope();
    WriterScope* find_scope(const std::string& key);
    WriterScope& scope_for(const std::string& key);
    void set_state(WriterScope& scope, KyvState state);
    std::size_t named_keys() const;

    std::function<double()> clock_;
    std::optional<KyvState> baseline_;
    bool offline_ = false;
    std::vector<std::string> scope_keys_;  // least recently admitted first
    int scope_overflow_count_ = 0;
    std::vector<std::pair<std::string, WriterScope>> scopes_;  // creation order
    long long seq_ = 0;
};

}  // namespace pet::agent_link
