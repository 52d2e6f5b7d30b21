#include "pet/agent_link/kyv_state.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <tuple>

#include "pet/agent_link/compact_json.h"
#include "pet/agent_link/line_state_mappers.h"
#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/base/text_chars.h"

namespace pet::agent_link {
namespace {

using json::Json;

struct Word {
    KyvState state;
    std::string_view word;
};

constexpr std::array<Word, 8> WORDS = {{
    {KyvState::Offline, "offline"},
    {KyvState::Idle, "idle"},
    {KyvState::Thinking, "thinking"},
    {KyvState::Working, "working"},
    {KyvState::WaitingApproval, "waiting_approval"},
    {KyvState::WaitingQuestion, "waiting_question"},
    {KyvState::Success, "success"},
    {KyvState::Error, "error"},
}};

struct EventState {
    std::string_view event;
    KyvState state;
};

// Events whose state needs no further look at the record.
constexpr std::array<EventState, 18> EVENT_STATES = {{
    {"user/message", KyvState::Thinking},
    {"turn/start", KyvState::Thinking},
    {"assistant/message", KyvState::Working},
    {"tool/call", KyvState::Working},
    {"tool/result", KyvState::Working},
    {"step/start", KyvState::Working},
    {"step/end", KyvState::Working},
    {"command/run", KyvState::Working},
    {"command/done", KyvState::Working},
    {"tool-workflow/run-start", KyvState::Working},
    {"tool-workflow/run-end", KyvState::Working},
    {"zuzazo/request-run-resolved", KyvState::Working},
    {"approval/request", KyvState::WaitingApproval},
    {"approval/decided", KyvState::Working},
    {"question/requested", KyvState::WaitingQuestion},
    {"question/resolved", KyvState::Working},
    {"llm/retry", KyvState::Error},
    {"llm_error", KyvState::Error},
}};

const std::array<int, 3> USUAL_PORTS = {3080, 19387, 38080};

std::string first_text(const Json& record, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        std::string value = member_text(record, key);
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

// Busy beats ended beats idle; waiting states rank through their latches.
int scope_priority(const std::optional<KyvState>& state) {
    if (!state) {
        return 0;
    }
    switch (*state) {
        case KyvState::Thinking:
        case KyvState::Working:
            return 3;
        case KyvState::Success:
        case KyvState::Error:
            return 2;
        case KyvState::Idle:
            return 1;
        default:
            return 0;
    }
}

bool busy(const std::optional<KyvState>& state) {
    return state == KyvState::Thinking || state == KyvState::Working;
}

std::string word_or_empty(std::optional<KyvState> state) {
    return state ? std::string(kyv_state_word(*state)) : std::string();
}

std::optional<int> port_number(std::string_view text) {
    const std::string trimmed = text::trimmed(text);
    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Only a number a socket can use; anything else could never answer.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

}  // namespace

std::string_view kyv_state_word(KyvState state) {
    for (const auto& entry : WORDS) {
        if (entry.state == state) {
            return entry.word;
        }
    }
    return {};
}

std::optional<KyvState> kyv_state_from_word(std::string_view word) {
    for (const auto& entry : WORDS) {
        if (entry.word == word) {
            return entry.state;
        }
    }
    return std::nullopt;
}

std::optional<KyvState> map_event_to_state(const Json& record) {
    if (!record.is_object()) {
        return std::nullopt;
    }
    const std::string event = member_text(record, "event");
    for (const auto& entry : EVENT_STATES) {
        if (entry.event == event) {
            return entry.state;
        }
    }
    if (event == "AgentStatus") {
        const auto state = kyv_state_from_word(text::trimmed(member_text(record, "state")));
        if (state == KyvState::Offline) {
            return std::nullopt;  // the host's word for itself is never trusted
        }
        return state;
    }
    if (event == "zuzazo/request-run") {
        return zuzazo_requires_approval(record) ? std::optional(KyvState::WaitingApproval)
                                                : std::nullopt;
    }
    if (event == "turn/end") {
        const std::string reason = text::trimmed(member_text(record, "reasonKind"));
        if (reason == "aborted") {
            return KyvState::Idle;
        }
        if (reason == "error") {
            return KyvState::Error;
        }
        return KyvState::Success;
    }
    return std::nullopt;
}

bool is_human_user_message(const Json& record) {
    if (!record.is_object()) {
        return false;
    }
    const std::string kind = text::trimmed(member_text(record, "sourceKind"));
    return kind.empty() || kind == "user";
}

std::string record_session_id(const Json& record) {
    return first_text(record, {"sessionId", "session_id"});
}

std::vector<int> candidate_ports(std::optional<int> port) {
    std::vector<int> ports(USUAL_PORTS.begin(), USUAL_PORTS.end());
    if (port) {
        ports.push_back(*port);
    }
    if (const char* value = std::getenv("KYV_PORT")) {
        if (const auto parsed = port_number(value)) {
            ports.push_back(*parsed);
        }
    }
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    return ports;
}

KyvStateConverger::KyvStateConverger(std::function<double()> clock)
    : clock_(clock ? std::move(clock) : pet::monotonic_seconds) {}

std::size_t KyvStateConverger::named_keys() const {
    return static_cast<std::size_t>(
        std::count_if(scope_keys_.begin(), scope_keys_.end(),
                      [](const std::string& key) { return !key.empty(); }));
}

std::pair<std::string, bool> KyvStateConverger::admit_owner(const std::string& owner) {
    const auto known = std::find(scope_keys_.begin(), scope_keys_.end(), owner);
    if (known != scope_keys_.end()) {
        std::rotate(known, known + 1, scope_keys_.end());
        return {owner, true};
    }
    if (!owner.empty() && named_keys() >= SCOPE_REGISTRY_MAX && !reclaim_quiet_scope()) {
        return {owner, false};
    }
    scope_keys_.push_back(owner);
    return {owner, true};
}

bool KyvStateConverger::reclaim_quiet_scope() {
    std::optional<std::string> victim;
    long long lowest = 0;
    for (const auto& [key, scope] : scopes_) {
        if (scope.waiting() || busy(scope.state)) {
            continue;
        }
        if (!victim || scope.seq < lowest) {
            victim = key;
            lowest = scope.seq;
        }
    }
    if (!victim) {
        for (const auto& key : scope_keys_) {
            if (!find_scope(key)) {
                victim = key;
                break;
            }
        }
    }
    if (!victim) {
        return false;
    }
    std::erase(scope_keys_, *victim);
    std::erase_if(scopes_, [&](const auto& entry) { return entry.first == *victim; });
    return true;
}

void KyvStateConverger::note_rejected_owner(const std::string& key) {
    ++scope_overflow_count_;
    if (scope_overflow_count_ == 1 || scope_overflow_count_ % SCOPE_REJECT_LOG_EVERY == 0) {
        log::warning(
            "桥写者 scope 注册表已满(" + std::to_string(SCOPE_REGISTRY_MAX) +
            ")且写者都在忙/等待中：保守拒接新写者 " + first_code_points(key, 120) +
            " 的状态分片（不并入已有写者的桶——并桶会让写者之间互撤；本写者的交互归属仍按自己"
            "的 owner 记）overflowCount=" +
            std::to_string(scope_overflow_count_) + "（同类告警每 " +
            std::to_string(SCOPE_REJECT_LOG_EVERY) + " 次汇总一条）");
    }
}

std::vector<std::string> KyvStateConverger::owners_needing_liveness() const {
    std::vector<std::string> owners;
    for (const auto& [key, scope] : scopes_) {
        if (scope.waiting() || busy(scope.state)) {
            owners.push_back(key);
        }
    }
    return owners;
}

std::optional<KyvState> KyvStateConverger::current_state() const {
    return fold();
}

std::optional<KyvState> KyvStateConverger::fold() const {
    if (offline_) {
        return KyvState::Offline;
    }
    const auto any = [&](Latch WriterScope::*latch) {
        return std::any_of(scopes_.begin(), scopes_.end(),
                           [&](const auto& entry) { return (entry.second.*latch).pending(); });
    };
    if (any(&WriterScope::approval)) {
        return KyvState::WaitingApproval;
    }
    if (any(&WriterScope::question)) {
        return KyvState::WaitingQuestion;
    }
    const WriterScope* best = nullptr;
    for (const auto& [key, scope] : scopes_) {
        if (!scope.state) {
            continue;
        }
        if (!best || std::tuple(scope_priority(scope.state), scope.seq) >
                         std::tuple(scope_priority(best->state), best->seq)) {
            best = &scope;
        }
    }
    return best ? best->state : baseline_;
}

void KyvStateConverger::append_edge(KyvOutputs& out, std::optional<KyvState> before, KyvState after,
                                    std::string source) {
    const std::string to(kyv_state_word(after));
    if (before) {
        log::info("[KYV STATE] " + word_or_empty(before) + " -> " + to);
    } else {
        log::info("[KYV STATE] " + to);
    }
    out.push_back(KyvStateEdge{word_or_empty(before), to, std::move(source)});
}

void KyvStateConverger::emit_edge(KyvOutputs& out, std::optional<KyvState> before,
                                  std::string source) {
    const auto after = fold();
    if (!after || after == before) {
        return;
    }
    append_edge(out, before, *after, std::move(source));
}

KyvStateConverger::WriterScope* KyvStateConverger::find_scope(const std::string& key) {
    for (auto& [scope_key, scope] : scopes_) {
        if (scope_key == key) {
            return &scope;
        }
    }
    return nullptr;
}

KyvStateConverger::WriterScope& KyvStateConverger::scope_for(const std::string& key) {
    if (WriterScope* scope = find_scope(key)) {
        return *scope;
    }
    return scopes_.emplace_back(key, WriterScope{}).second;
}

void KyvStateConverger::set_state(WriterScope& scope, KyvState state) {
    scope.state = state;
    scope.seq = ++seq_;
}

void KyvStateConverger::reset() {
    baseline_.reset();
    offline_ = false;
    scope_keys_.clear();
    scopes_.clear();
    scope_overflow_count_ = 0;
}

KyvOutputs KyvStateConverger::retire_scope(const std::string& owner) {
    std::erase(scope_keys_, owner);
    KyvOutputs out;
    if (!find_scope(owner)) {
        return out;
    }
    const auto before = fold();
    std::erase_if(scopes_, [&](const auto& entry) { return entry.first == owner; });
    emit_edge(out, before, {});
    return out;
}

KyvOutputs KyvStateConverger::handle_record(const Json& record, const std::string& owner) {
    KyvOutputs out;
    if (!record.is_object()) {
        return out;
    }
    const auto before = fold();
    const auto mapped = map_event_to_state(record);
    if (!mapped) {
        return out;
    }
    const std::string event = member_text(record, "event");
    if (event == "user/message") {
        if (!is_human_user_message(record)) {
            return out;
        }
        out.push_back(KyvHumanMessage{record_session_id(record),
                                      first_text(record, {"text", "content", "summary"})});
    }
    const auto [key, admitted] = admit_owner(owner);
    if (!admitted) {
        note_rejected_owner(key);
        return out;
    }
    WriterScope& scope = scope_for(key);

    if (event == "approval/decided" || event == "zuzazo/request-run-resolved" ||
        event == "question/resolved") {
        Latch& latch = event == "question/resolved" ? scope.question : scope.approval;
        const bool was_set = latch.pending();
        latch = {};
        if (was_set) {
            set_state(scope, KyvState::Working);
        }
        emit_edge(out, before, {});
        return out;
    }
    if (event == "turn/end" && (mapped == KyvState::Idle || mapped == KyvState::Error)) {
        scope.approval = {};
        scope.question = {};
        set_state(scope, *mapped);
        const auto after = fold();
        if (after == before) {
            // The consumer must learn that the turn was aborted even when
            // the folded state stays idle.
            if (after == KyvState::Idle && mapped == KyvState::Idle) {
                append_edge(out, before, KyvState::Idle, "turn/end");
            }
        } else if (after) {
            append_edge(out, before, *after, "turn/end");
        }
        return out;
    }
    if (mapped == KyvState::WaitingApproval) {
        scope.approval.since = clock_();
        set_state(scope, KyvState::WaitingApproval);
        emit_edge(out, before, event);
        return out;
    }
    if (mapped == KyvState::WaitingQuestion) {
        scope.question.since = clock_();
        set_state(scope, KyvState::WaitingQuestion);
        emit_edge(out, before, event);
        return out;
    }
    if (scope.waiting()) {
        return out;  // a writer waiting for the user keeps waiting
    }
    set_state(scope, *mapped);
    emit_edge(out, before, {});
    return out;
}

KyvOutputs KyvStateConverger::set_online(bool online) {
    KyvOutputs out;
    const auto before = fold();
    if (!online) {
        scope_keys_.clear();
        scopes_.clear();
        offline_ = true;
        emit_edge(out, before, {});
        return out;
    }
    offline_ = false;
    baseline_ = KyvState::Idle;
    if (!before || before == KyvState::Offline) {
        emit_edge(out, before, {});
    }
    return out;
}

KyvOutputs KyvStateConverger::tick() {
    KyvOutputs out;
    const auto before = fold();
    const double now = clock_();
    const auto release = [&](WriterScope& scope, Latch& latch, const char* warning) {
        if (latch.pending() && now - *latch.since >= APPROVAL_LATCH_TIMEOUT_S) {
            log::warning(warning);
            latch = {};
            set_state(scope, KyvState::Working);
        }
    };
    for (auto& [key, scope] : scopes_) {
        release(scope, scope.approval, "KYV 审批锁存超时，强制解除审批态");
        release(scope, scope.question, "KYV 问题锁存超时，强制解除问题态");
    }
    emit_edge(out, before, {});
    return out;
}

}  // namespace pet::agent_link
