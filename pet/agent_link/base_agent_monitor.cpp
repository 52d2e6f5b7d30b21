#include "pet/agent_link/base_agent_monitor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "pet/agent_link/byte_offset_tailer.h"
#include "pet/agent_link/compact_json.h"
#include "pet/agent_link/event_identity_ledger.h"
#include "pet/agent_link/line_state_mappers.h"
#include "pet/base/logging.h"
#include "pet/base/named_thread.h"
#include "pet/base/text_chars.h"
#include "pet/platform/thread_event.h"

namespace pet::agent_link {
namespace {

using json::Json;

constexpr std::array<std::string_view, 22> KNOWN_RAW_BRIDGE_EVENTS = {
    "command/done",
    "user/message",
    "bridge/diagnostic",
    "pet/control-queued",
    "pet/control-clicked",
    "tool-workflow/run-end",
    "bridge/control-received",
    "llm_error",
    "user_action",
    "model_access",
    "web_search_end",
    "web_search_begin",
    "context_compacted",
    "approval/decided",
    "approval/request",
    "execution/failed",
    "approval/resolved",
    "question/resolved",
    "approval/requested",
    "zuzazo/request-run",
    "question/requested",
    "zuzazo/request-run-resolved",
};

bool is_known_raw_bridge_event(std::string_view event) {
    return std::find(KNOWN_RAW_BRIDGE_EVENTS.begin(), KNOWN_RAW_BRIDGE_EVENTS.end(), event) !=
           KNOWN_RAW_BRIDGE_EVENTS.end();
}

std::string text_at(const Json& record, std::string_view key) {
    const Json* value = json::member(record, key);
    return value ? field_text(*value) : std::string();
}

// Length-prefixed parts: no value can pass for a boundary.
std::string identity_key(std::initializer_list<std::string> parts) {
    std::string key;
    for (const auto& part : parts) {
        key += std::to_string(part.size());
        key += ':';
        key += part;
    }
    return key;
}

std::string monitor_line(const char* form, const QString& key) {
    return QString::fromUtf8(form).arg(key).toStdString();
}

}  // namespace

struct BaseAgentMonitor::Control {
    struct Entry {
        SignalRole role;
        QString state;  // of a StateEvent entry
        std::function<void(BaseAgentMonitor&)> emission;
    };

    std::unique_ptr<LineTailer> tailer;
    EventIdentityLedger ledger{EVENT_LEDGER_MAX, EVENT_LEDGER_TTL_S};
    std::atomic<bool> running{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> retired{false};
    std::atomic<bool> loss_logged{false};
    std::atomic<int> gen{0};
    std::atomic<int> emit_gen{0};

    std::mutex stop_lock;
    std::shared_ptr<platform::ThreadEvent> stop;

    std::mutex outbox_lock;
    std::deque<Entry> outbox;

    // Held by whoever runs a poll; the destructor takes it to clear
    // `monitor`, after which no worker touches the object again.
    std::mutex poll_lock;
    BaseAgentMonitor* monitor = nullptr;

    void set_stop() {
        std::lock_guard guard(stop_lock);
        if (stop) {
            stop->set();
        }
    }
    void clear_outbox() {
        std::lock_guard guard(outbox_lock);
        outbox.clear();
    }
    // Drops the oldest activity entry; false when there is none.
    bool evict_oldest_activity() {
        const auto found = std::find_if(outbox.begin(), outbox.end(), [](const Entry& entry) {
            return entry.role == SignalRole::Activity;
        });
        if (found == outbox.end()) {
            return false;
        }
        outbox.erase(found);
        return true;
    }
};

BaseAgentMonitor::BaseAgentMonitor(QString agent_key, std::filesystem::path config_dir,
                                   QObject* parent)
    : QObject(parent),
      agent_key_(std::move(agent_key)),
      config_dir_(std::move(config_dir)),
      events_dir_(config_dir_ / "agent-events"),
      events_file_(events_dir_ / (agent_key_.toStdString() + ".jsonl")),
      control_(std::make_shared<Control>()) {
    qRegisterMetaType<pet::agent_link::AgentEvent>();
    qRegisterMetaType<pet::json::Json>();
    qRegisterMetaType<pet::agent_event_normalizer::SemanticEventPtr>();
    control_->tailer = std::make_unique<ByteOffsetTailer>(events_file_);
    control_->monitor = this;
}

BaseAgentMonitor::~BaseAgentMonitor() {
    retire_worker();
}

void BaseAgentMonitor::retire_worker() {
    if (retired_) {
        return;
    }
    retired_ = true;
    try {
        control_->retired = true;
        control_->emit_gen = -1;
        control_->running = false;
        control_->paused = false;
        control_->set_stop();
        {
            // A poll in flight finishes first; it emits nothing now.
            std::lock_guard guard(control_->poll_lock);
            control_->monitor = nullptr;
        }
        control_->clear_outbox();
        if (worker_ && worker_->alive()) {
            auto reaper =
                std::make_unique<NamedThread>("agent-monitor-reap-" + agent_key_.toStdString());
            reaper->start([worker = worker_, key = agent_key_] {
                if (!worker->join_for(STOP_JOIN_TIMEOUT_S)) {
                    log::warning(monitor_line("Agent 监视器 [%1] 销毁兜底 worker 退出超时", key));
                }
            });
        }
    } catch (const std::exception& error) {
        log::debug(monitor_line("Agent 监视器 [%1] 销毁兜底异常", agent_key_) + ": " +
                   error.what());
    }
}

bool BaseAgentMonitor::retiring() const {
    return control_->retired;
}

bool BaseAgentMonitor::running() const {
    return control_->running;
}

bool BaseAgentMonitor::is_running() const {
    return control_->running && !control_->paused;
}

int BaseAgentMonitor::generation() const {
    return control_->gen;
}

int BaseAgentMonitor::emit_generation() const {
    return control_->emit_gen;
}

bool BaseAgentMonitor::worker_alive() const {
    return worker_ && worker_->alive();
}

void BaseAgentMonitor::set_events_location(std::filesystem::path events_dir,
                                           std::filesystem::path events_file) {
    events_dir_ = std::move(events_dir);
    events_file_ = std::move(events_file);
    if (reads_events_file_) {
        control_->tailer = std::make_unique<ByteOffsetTailer>(events_file_);
    }
}

void BaseAgentMonitor::set_tailer(std::unique_ptr<LineTailer> tailer) {
    control_->tailer = std::move(tailer);
    reads_events_file_ = false;
}

void BaseAgentMonitor::set_mkdir_on_start(bool create) {
    mkdir_on_start_ = create;
}

bool BaseAgentMonitor::start() {
    if (worker_alive()) {
        log::warning(monitor_line("Agent 监视器 [%1] 旧 worker 未退出，拒绝重启", agent_key_));
        return false;
    }
    run_starting();
    control_->loss_logged = false;
    auto stop = std::make_shared<platform::ThreadEvent>();
    {
        std::lock_guard guard(control_->stop_lock);
        if (control_->stop) {
            control_->stop->set();
        }
        control_->stop = stop;
    }
    const int gen = ++control_->gen;
    control_->emit_gen = gen;
    control_->running = true;
    control_->paused = false;
    if (mkdir_on_start_) {
        std::error_code error;
        std::filesystem::create_directories(events_dir_, error);
        if (error) {
            log::warning(monitor_line("Agent 监视器 [%1] 事件目录创建失败", agent_key_) + " " +
                         events_dir_.string() + ": " + error.message());
        } else if (reads_events_file_) {
            // Present before the agent's first line: the tailer positions
            // at its end now, and that line is then read, not skipped.
            const int fd = ::open(events_file_.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    {
        // Positioned now rather than at the first poll, so that a line
        // written in between is news, not history.
        std::lock_guard guard(control_->poll_lock);
        control_->tailer->reset();
        control_->tailer->read_new_lines_with_cursors();
    }
    control_->ledger.clear();
    try {
        worker_ = std::make_shared<NamedThread>("agent-monitor-" + agent_key_.toStdString());
        worker_->start([control = control_, stop, gen] { work_loop(control, stop, gen); });
    } catch (const std::system_error& error) {
        log::warning(monitor_line("Agent 监视器 [%1] 线程启动失败", agent_key_) + ": " +
                     error.what());
        control_->running = false;
        control_->emit_gen = -1;
        worker_.reset();
        return false;
    }
    log::info(monitor_line("Agent 监视器 [%1] 已启动", agent_key_));
    return true;
}

void BaseAgentMonitor::begin_stop() {
    control_->emit_gen = -1;
    control_->running = false;
    control_->paused = false;
    control_->clear_outbox();
    control_->ledger.clear();
    control_->set_stop();
}

void BaseAgentMonitor::finish_stop(std::optional<std::chrono::steady_clock::time_point> deadline) {
    if (!worker_alive()) {
        return;
    }
    const double wait = deadline ? std::max(0.0, std::chrono::duration<double>(
                                                     *deadline - std::chrono::steady_clock::now())
                                                     .count())
                                 : STOP_JOIN_TIMEOUT_S;
    if (!worker_->join_for(wait)) {
        log::warning(monitor_line("Agent 监视器 [%1] worker 退出超时", agent_key_));
    }
}

void BaseAgentMonitor::stop() {
    begin_stop();
    finish_stop();
    log::info(monitor_line("Agent 监视器 [%1] 已停止", agent_key_));
}

void BaseAgentMonitor::pause() {
    if (control_->running) {
        control_->paused = true;
    }
}

void BaseAgentMonitor::resume() {
    if (!control_->running || !control_->paused) {
        return;
    }
    control_->paused = false;
    std::deque<Control::Entry> entries;
    {
        std::lock_guard guard(control_->outbox_lock);
        entries.swap(control_->outbox);
    }
    for (auto& entry : entries) {
        if (emission_allowed()) {
            entry.emission(*this);
        }
    }
}

void BaseAgentMonitor::work_loop(const std::shared_ptr<Control>& control,
                                 const std::shared_ptr<platform::ThreadEvent>& stop, int gen) {
    {
        std::lock_guard guard(control->poll_lock);
        if (!control->monitor) {
            return;
        }
        control->monitor->worker_started();
    }
    while (!stop->wait_for(POLL_INTERVAL_S)) {
        if (control->paused) {
            continue;  // nothing is read, probed or emitted while paused
        }
        std::lock_guard guard(control->poll_lock);
        BaseAgentMonitor* monitor = control->monitor;
        if (!monitor) {
            return;
        }
        try {
            monitor->poll(gen);
        } catch (const std::exception& error) {
            log::debug(monitor_line("Agent 监视器 [%1] 轮询异常", monitor->agent_key_) + ": " +
                       error.what());
        }
    }
}

std::set<std::string> BaseAgentMonitor::take_confirmed_dead_files() {
    return control_->tailer->take_confirmed_dead();
}

void BaseAgentMonitor::poll_once() {
    std::lock_guard guard(control_->poll_lock);
    poll(std::nullopt);
}

void BaseAgentMonitor::poll(std::optional<int> gen) {
    const int generation = gen ? *gen : control_->emit_gen.load();
    for (const auto& line : control_->tailer->read_new_lines_with_cursors()) {
        try {
            process_line(line, generation);
        } catch (const std::exception& error) {
            log::debug(std::string("桥接记录处理失败，跳过该行: ") + error.what());
        }
    }
}

void BaseAgentMonitor::process_line(const TailedLine& line, int gen) {
    Json record = json::parse(line.text);
    if (!record.is_object()) {
        return;
    }
    const Json* envelope_schema_value = json::member(record, "schema");
    const std::optional<Json> envelope_schema =
        envelope_schema_value ? std::optional<Json>(*envelope_schema_value) : std::nullopt;
    if (const Json* data = json::member(record, "data"); data && data->is_object()) {
        const Json nested = *data;
        for (const auto& [key, value] : nested.items()) {
            record[key] = value;
        }
    }
    const std::optional<std::string> owner_text = owner_of_record(record, &line.cursor);
    if (owner_text) {
        record["_scope"] = *owner_text;
    }
    const QString owner = QString::fromStdString(owner_text.value_or(std::string()));

    if (const auto identity = record_identity(record, &line.cursor)) {
        if (control_->ledger.note(identity->key)) {
            log::debug("重复源事件已拒（" + identity->label +
                       "）: " + first_code_points(compact_json(record), 200));
            on_duplicate_record(record);
            return;
        }
    }

    const std::string event = text_at(record, "event");
    const std::string state = text_at(record, "state");
    const std::string tool = text::trimmed(text_at(record, "tool"));
    const std::string type = text_at(record, "type");

    Json semantic_input = record;
    if (envelope_schema) {
        semantic_input["schema"] = *envelope_schema;
    } else {
        semantic_input.erase("schema");
    }
    agent_event_normalizer::SemanticEventPtr semantic;
    try {
        const std::string key = agent_key_.toStdString();
        semantic = agent_event_normalizer::normalize_event(semantic_input, key, key);
    } catch (const std::exception& error) {
        log::debug(std::string("统一 AgentEvent 解析失败: ") + error.what());
    }
    if (semantic && emission_allowed()) {
        emit normalized_event(semantic);
    }

    const auto pass = [&](void (BaseAgentMonitor::*signal)(const QString&, const Json&)) {
        emit_buffered(SignalRole::Other, [signal, record](BaseAgentMonitor& self) {
            (self.*signal)(self.agent_key_, record);
        });
    };
    pass(&BaseAgentMonitor::raw_record);
    on_parsed_record(record, &line.cursor);

    if (event == "approval/request" || event == "approval/requested") {
        pass(&BaseAgentMonitor::approval_requested);
    }
    if (event == "approval/decided" || event == "approval/resolved") {
        pass(&BaseAgentMonitor::approval_resolved);
    }
    if (event == "question/requested") {
        pass(&BaseAgentMonitor::question_requested);
    }
    if (event == "question/resolved") {
        pass(&BaseAgentMonitor::question_resolved);
    }
    if (event == "zuzazo/request-run" && zuzazo_requires_approval(record)) {
        pass(&BaseAgentMonitor::zuzazo_requested);
    }
    if (event == "zuzazo/request-run-resolved") {
        pass(&BaseAgentMonitor::zuzazo_resolved);
    }
    if (event == "execution/failed") {
        pass(&BaseAgentMonitor::execution_failed);
    }
    if (!tool.empty()) {
        emit_tool(QString::fromStdString(tool), gen);
    }
    if (type == "session/meta") {
        pass(&BaseAgentMonitor::session_meta);
    }
    if (event == "model_access") {
        pass(&BaseAgentMonitor::model_access);
    } else if (event == "llm_error") {
        pass(&BaseAgentMonitor::llm_error);
    } else if (event == "user_action") {
        pass(&BaseAgentMonitor::user_action);
    }
    if (agent_key_ == u"kyv" && !event.empty() && !semantic &&
        normalize_event_state(event).empty() && !is_known_raw_bridge_event(event) &&
        type != "session/meta") {
        pass(&BaseAgentMonitor::unknown_bridge_event);
    }
    const std::string link_state = normalize_event_state(event, state);
    if (!link_state.empty()) {
        emit_state(QString::fromStdString(link_state), gen, owner);
    }
}

std::optional<std::string> BaseAgentMonitor::owner_of_record(const Json&, const ReadCursor*) {
    return std::nullopt;
}

void BaseAgentMonitor::on_parsed_record(const Json&, const ReadCursor*) {}

void BaseAgentMonitor::on_duplicate_record(const Json&) {}

std::optional<BaseAgentMonitor::RecordIdentity> BaseAgentMonitor::record_identity(
    const Json& record, const ReadCursor* cursor) const {
    const std::string key = agent_key_.toStdString();
    std::string session = text_at(record, "sessionId");
    if (session.empty()) {
        session = text_at(record, "session_id");
    }
    std::string event = text_at(record, "event");
    if (event.empty()) {
        event = text_at(record, "type");
    }
    static const std::array<std::array<std::string_view, 3>, 4> kinds = {{
        {"request", "requestId", "request_id"},
        {"rpc", "rpcId", "rpc_id"},
        {"approval", "approvalId", "approval_id"},
        {"call", "callId", "call_id"},
    }};
    for (const auto& [kind, camel, snake] : kinds) {
        for (const auto spelling : {camel, snake}) {
            const Json* value = json::member(record, spelling);
            if (!value || value->is_null() || (value->is_string() && value->empty())) {
                continue;
            }
            const std::string text =
                value->is_string() ? value->get<std::string>() : compact_json(*value);
            return RecordIdentity{identity_key({key, session, event, std::string(kind), text}),
                                  event};
        }
    }
    if (!cursor) {
        return std::nullopt;
    }
    return RecordIdentity{
        identity_key({key, std::to_string(control_->gen.load()), "cursor", cursor->path,
                      std::to_string(cursor->identity.device),
                      std::to_string(cursor->identity.inode), std::to_string(cursor->offset)}),
        "cursor"};
}

bool BaseAgentMonitor::emission_allowed() {
    if (!control_->retired) {
        return true;
    }
    control_->emit_gen = -1;
    control_->running = false;
    control_->paused = false;
    control_->clear_outbox();
    control_->set_stop();
    if (!control_->loss_logged.exchange(true)) {
        log::debug(monitor_line("Agent 监视器 [%1] 信号源已失效，停止本代次发射", agent_key_));
    }
    return false;
}

void BaseAgentMonitor::emit_buffered(SignalRole role,
                                     std::function<void(BaseAgentMonitor&)> emission) {
    if (control_->paused && control_->running) {
        std::lock_guard guard(control_->outbox_lock);
        if (control_->outbox.size() >= OUTBOX_CAP && !control_->evict_oldest_activity() &&
            role == SignalRole::Activity) {
            return;
        }
        control_->outbox.push_back({role, {}, std::move(emission)});
        return;
    }
    if (emission_allowed()) {
        emission(*this);
    }
}

void BaseAgentMonitor::emit_pair(bool is_state, const QString& word,
                                 std::function<void(BaseAgentMonitor&)> older,
                                 std::function<void(BaseAgentMonitor&)> carrier) {
    if (control_->paused && control_->running) {
        std::lock_guard guard(control_->outbox_lock);
        auto& outbox = control_->outbox;
        if (is_state && std::any_of(outbox.begin(), outbox.end(), [&](const Control::Entry& entry) {
                return entry.role == SignalRole::StateEvent && entry.state == word;
            })) {
            return;
        }
        while (outbox.size() + 2 > OUTBOX_CAP) {
            if (!control_->evict_oldest_activity()) {
                if (!is_state) {
                    return;
                }
                break;
            }
        }
        outbox.push_back(
            {is_state ? SignalRole::StateChanged : SignalRole::Activity, {}, std::move(older)});
        outbox.push_back(
            {is_state ? SignalRole::StateEvent : SignalRole::Activity, word, std::move(carrier)});
        return;
    }
    if (emission_allowed()) {
        older(*this);
    }
    if (emission_allowed()) {
        carrier(*this);
    }
}

void BaseAgentMonitor::emit_state(const QString& state, int gen, const QString& owner) {
    AgentEvent event{agent_key_, AgentEventKind::State, gen, state, {}, owner};
    emit_pair(
        true, state,
        [state](BaseAgentMonitor& self) { emit self.state_changed(self.agent_key_, state); },
        [event](BaseAgentMonitor& self) { emit self.state_event(event); });
}

void BaseAgentMonitor::emit_tool(const QString& tool, int gen) {
    AgentEvent event{agent_key_, AgentEventKind::Tool, gen, {}, tool, {}};
    emit_pair(
        false, tool, [tool](BaseAgentMonitor& self) { emit self.activity(self.agent_key_, tool); },
        [event](BaseAgentMonitor& self) { emit self.activity_event(event); });
}

void BaseAgentMonitor::emit_unified_event(const Json& record) {
    try {
        const std::string key = agent_key_.toStdString();
        const auto semantic = agent_event_normalizer::normalize_event(record, key, key);
        if (semantic && emission_allowed()) {
            emit normalized_event(semantic);
        }
    } catch (const std::exception& error) {
        log::debug(std::string("统一 AgentEvent 解析失败: ") + error.what());
    }
}

}  // namespace pet::agent_link
