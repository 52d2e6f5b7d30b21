// The Lorvane host's monitor. Every running host process appends the host's
// events to a file of its own, `kyv-<pid>.jsonl`, in the bridge directory
// beside the pet's data folder (every build variant reads the same one).
// Besides the signals of every monitor, each record feeds the converged
// host state and the turn completion tracker; the monitor also decides
// whether the host is online and withdraws the state of writers whose
// process died, which never counts as a finished turn.
//
// Thread roles: the converger, the tracker, the writer-to-file table, the
// online state and the probe counters belong to the poll thread; the start
// resets them before a worker exists.
#pragma once

#include <QMetaType>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pet/agent_link/base_agent_monitor.h"
#include "pet/agent_link/kyv_state.h"
#include "pet/agent_link/turn_completion.h"
#include "pet/agent_link/writer_ownership.h"

namespace pet::agent_link {

// A live record that starts or continues a turn.
struct KyvTurnStarted {
    QString owner;  // the writer; empty when unknown
    QString session_id;
    QString step;
    int gen = 0;
};

// A live turn end that the converger counts as a success.
struct KyvTurnCompleted {
    TurnIdentity identity;
    QString owner;
    QString session_id;
    QString step;
    QString source_event;
    int gen = 0;
};

// What the monitor asks of the machine; the defaults are the real probes.
struct KyvMonitorSetup {
    // Whether the host may be what listens on 127.0.0.1 at `port`. The
    // default counts any listener; the program hands in the launcher's
    // check, which passes over listeners proven to be another program.
    std::function<bool(int port)> port_serves_host;
    // The host's desktop app; it has no form on this system.
    std::function<bool()> desktop_process_running;
    // Whether a bridge writer's process still runs.
    platform::LivenessProbe writer_liveness;
    // Seconds on a monotonic clock, for the approval and question latches.
    std::function<double()> clock;
    // Polls between two dead-writer probes: one probe per minute of
    // polling (tests shorten it).
    int dead_writer_probe_every = 40;
};

// The next probe window over `candidates`: all of them when they fit in
// `limit`, else `limit` of them from `cursor` on, wrapping, so that an
// unchanged list is covered within ceiling(n / limit) probes.
std::vector<std::string> rotated_probe_window(const std::vector<std::string>& candidates,
                                              std::size_t& cursor, std::size_t limit);

class KyvMonitor : public BaseAgentMonitor {
    Q_OBJECT

  public:
    static constexpr const char* PLUGIN_NAME = "@kyv-pet/bridge";
    static constexpr const char* BRIDGE_DIR_NAME = "kyv-pet-bridge";
    static constexpr int ONLINE_PROBE_EVERY_N_POLLS = 2;
    static constexpr std::size_t OWNER_FILE_MAX = 64;
    static constexpr std::size_t DEAD_WRITER_PROBE_LIMIT = 8;

    // `config_dir` is the pet's data folder; the bridge directory sits in
    // its parent.
    KyvMonitor(QString agent_key, std::filesystem::path config_dir, QObject* parent = nullptr,
               KyvMonitorSetup setup = {});
    ~KyvMonitor() override;

    const std::filesystem::path& bridge_dir() const { return events_dir(); }

  signals:
    // An edge of the converged host state; `from` is empty for the first.
    void kyv_state_changed(const QString& from, const QString& to, const QString& source_event,
                           int gen);
    void kyv_user_message(const QString& session_id, const QString& text, int gen);
    void kyv_turn_completed(const QString& agent, const pet::agent_link::KyvTurnCompleted& turn);
    void kyv_turn_started(const QString& agent, const pet::agent_link::KyvTurnStarted& turn);
    // A dead writer's state and interactions are withdrawn.
    void kyv_scope_retired(const QString& owner, int gen);
    // A second writer delivered an event already delivered; the record
    // names that writer.
    void bridge_owner_attested(const QString& agent, const pet::json::Json& record);

  protected:
    void run_starting() override;
    void worker_started() override;
    void poll(std::optional<int> gen) override;
    std::optional<std::string> owner_of_record(const json::Json& record,
                                               const ReadCursor* cursor) override;
    void on_parsed_record(const json::Json& record, const ReadCursor* cursor) override;
    void on_duplicate_record(const json::Json& record) override;

  private:
    void probe_online();
    void emit_converged(const KyvOutputs& outputs);
    void retire_owner(const std::string& owner, const std::string& reason);
    void maybe_probe_dead_writers();
    const std::string* owner_file(const std::string& owner) const;

    const KyvMonitorSetup setup_;
    KyvStateConverger converger_;
    TurnCompletionTracker turn_tracker_;
    OwnerFiles owner_files_;
    std::optional<bool> online_;
    int probe_tick_ = 0;
    int dead_probe_tick_ = 0;
    std::size_t dead_probe_cursor_ = 0;
};

}  // namespace pet::agent_link

Q_DECLARE_METATYPE(pet::agent_link::KyvTurnStarted)
Q_DECLARE_METATYPE(pet::agent_link::KyvTurnCompleted)
