// The common base of every agent monitor: one named poll thread per start
// reads the lines appended to the agent's event file, drops records already
// delivered, and turns each record into signals for the link manager.
// Signals carry the start generation where the manager must drop late ones.
//
// Thread roles: start, stop, pause and resume run on the GUI thread; the
// worker alone reads the tailer and runs the hooks. The worker shares a
// control block with the monitor (tailer, ledger, flags, stop event,
// outbox), so a monitor destroyed first leaves it nothing dangling: the
// destructor retires the generation, waits only for a poll in flight (which
// emits nothing once retired) and leaves the join to a reaper thread.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "pet/agent_link/agent_event_normalizer.h"
#include "pet/agent_link/agent_link_event.h"
#include "pet/agent_link/line_tailer.h"
#include "pet/base/json_dialect.h"

Q_DECLARE_METATYPE(pet::json::Json)
Q_DECLARE_METATYPE(pet::agent_event_normalizer::SemanticEventPtr)

namespace pet {
class NamedThread;
}
namespace pet::platform {
class ThreadEvent;
}

namespace pet::agent_link {

class BaseAgentMonitor : public QObject {
    Q_OBJECT

  public:
    static constexpr double POLL_INTERVAL_S = 1.5;
    static constexpr double STOP_JOIN_TIMEOUT_S = 2.0;
    static constexpr std::size_t EVENT_LEDGER_MAX = 512;
    static constexpr double EVENT_LEDGER_TTL_S = 900.0;
    static constexpr std::size_t OUTBOX_CAP = 500;

    BaseAgentMonitor(QString agent_key, std::filesystem::path config_dir,
                     QObject* parent = nullptr);
    ~BaseAgentMonitor() override;

    const QString& agent_key() const { return agent_key_; }
    const std::filesystem::path& config_dir() const { return config_dir_; }
    const std::filesystem::path& events_dir() const { return events_dir_; }
    const std::filesystem::path& events_file() const { return events_file_; }

    // Started and not stopped; a pause does not end it.
    bool running() const;
    // Running and not paused.
    bool is_running() const;
    int generation() const;
    // The generation signals are current for: -1 after a stop.
    int emit_generation() const;
    bool worker_alive() const;

    // Refused (false) while the previous worker still runs.
    virtual bool start();
    // Ends the generation without blocking, so that many monitors can be
    // stopped first and waited for afterwards.
    void begin_stop();
    // Waits for the worker up to the deadline, else STOP_JOIN_TIMEOUT_S.
    void finish_stop(std::optional<std::chrono::steady_clock::time_point> deadline = {});
    void stop();
    void pause();
    // Emits what was buffered while paused, in order, on this thread.
    void resume();

  signals:
    // Older forms of state_event and activity_event (nothing listens).
    void state_changed(const QString& agent, const QString& state);
    void activity(const QString& agent, const QString& tool);
    void state_event(const pet::agent_link::AgentEvent& event);
    void activity_event(const pet::agent_link::AgentEvent& event);
    void approval_requested(const QString& agent, const pet::json::Json& record);
    void approval_resolved(const QString& agent, const pet::json::Json& record);
    void question_requested(const QString& agent, const pet::json::Json& record);
    void question_resolved(const QString& agent, const pet::json::Json& record);
    void zuzazo_requested(const QString& agent, const pet::json::Json& record);
    void zuzazo_resolved(const QString& agent, const pet::json::Json& record);
    void raw_record(const QString& agent, const pet::json::Json& record);
    void normalized_event(const pet::agent_event_normalizer::SemanticEventPtr& event);
    void execution_failed(const QString& agent, const pet::json::Json& record);
    void session_meta(const QString& agent, const pet::json::Json& record);
    void model_access(const QString& agent, const pet::json::Json& record);
    void llm_error(const QString& agent, const pet::json::Json& record);
    void user_action(const QString& agent, const pet::json::Json& record);
    // Host monitor only: an event nothing understands.
    void unknown_bridge_event(const QString& agent, const pet::json::Json& record);

  protected:
    // What an outbox entry is, for the pause buffer's eviction rules.
    enum class SignalRole { Activity, StateChanged, StateEvent, Other };

    // Hooks, all on the worker thread. A subclass that overrides one calls
    // retire_worker() first in its destructor, so that no hook runs on a
    // half-destroyed object.
    virtual void worker_started() {}
    // On the calling thread, once a start is sure to proceed and before its
    // worker exists: per-run state of the subclass starts fresh here.
    virtual void run_starting() {}
    // One poll cycle; `gen` is the worker's start generation (a call
    // without one uses the emit generation).
    virtual void poll(std::optional<int> gen);
    virtual std::optional<std::string> owner_of_record(const json::Json& record,
                                                       const ReadCursor* cursor);
    virtual void on_parsed_record(const json::Json& record, const ReadCursor* cursor);
    virtual void on_duplicate_record(const json::Json& record);

    void emit_state(const QString& state, int gen, const QString& owner);
    void emit_tool(const QString& tool, int gen);
    // One signal, buffered while paused.
    void emit_buffered(SignalRole role, std::function<void(BaseAgentMonitor&)> emission);
    // Parses and normalizes a record and emits normalized_event at once.
    void emit_unified_event(const json::Json& record);

    // The delivery ledger's key of a record: its source identity (with
    // its session and event: a call and its result share one call id),
    // else its read cursor in this start; nothing without either.
    struct RecordIdentity {
        std::string key;
        std::string label;  // the event name, or "cursor"
    };
    std::optional<RecordIdentity> record_identity(const json::Json& record,
                                                  const ReadCursor* cursor) const;

    // For subclasses that read elsewhere, before the first start.
    void set_events_location(std::filesystem::path events_dir, std::filesystem::path events_file);
    void set_tailer(std::unique_ptr<LineTailer> tailer);
    void set_mkdir_on_start(bool create);

    // Bridge files whose writer the tailer confirmed dead since the last
    // call; inside a poll.
    std::set<std::string> take_confirmed_dead_files();

    // Runs poll() on the calling thread, serialized with the worker's.
    void poll_once();
    // Destruction has begun: a hook waiting on something ends its wait.
    bool retiring() const;
    void retire_worker();

  private:
    struct Control;
    static void work_loop(const std::shared_ptr<Control>& control,
                          const std::shared_ptr<platform::ThreadEvent>& stop, int gen);
    void process_line(const TailedLine& line, int gen);
    bool emission_allowed();
    void emit_pair(bool is_state, const QString& word, std::function<void(BaseAgentMonitor&)> older,
                   std::function<void(BaseAgentMonitor&)> carrier);

    const QString agent_key_;
    const std::filesystem::path config_dir_;
    std::filesystem::path events_dir_;
    std::filesystem::path events_file_;
    bool mkdir_on_start_ = true;
    bool reads_events_file_ = true;
    const std::shared_ptr<Control> control_;
    std::shared_ptr<NamedThread> worker_;
    bool retired_ = false;
};

}  // namespace pet::agent_link
