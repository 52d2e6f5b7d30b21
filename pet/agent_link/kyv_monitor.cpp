#include "pet/agent_link/kyv_monitor.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "pet/agent_link/compact_json.h"
#include "pet/agent_link/dir_glob_tailer.h"
#include "pet/base/logging.h"
#include "pet/platform/tcp_listeners.h"

namespace pet::agent_link {
namespace {

namespace fs = std::filesystem;
using json::Json;

// The launcher's bound for one port check.
constexpr double PORT_CHECK_S = 0.5;

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The process id in a bridge file name `kyv-<pid>.jsonl`; older bridges
// share one file and name none.
std::optional<long long> writer_pid(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    constexpr std::string_view prefix = "kyv-";
    constexpr std::string_view suffix = ".jsonl";
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
        return std::nullopt;
    }
    const std::string_view digits(name.data() + prefix.size(),
                                  name.size() - prefix.size() - suffix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    long long pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return pid;
}

KyvMonitorSetup with_defaults(KyvMonitorSetup setup) {
    if (!setup.port_serves_host) {
        setup.port_serves_host = [](int port) {
            return platform::loopback_port_answers(port, PORT_CHECK_S);
        };
    }
    if (!setup.desktop_process_running) {
        setup.desktop_process_running = [] { return false; };
    }
    if (!setup.writer_liveness) {
        setup.writer_liveness = bridge_writer_alive;
    }
    setup.dead_writer_probe_every = std::max(1, setup.dead_writer_probe_every);
    return setup;
}

}  // namespace

std::vector<std::string> rotated_probe_window(const std::vector<std::string>& candidates,
                                              std::size_t& cursor, std::size_t limit) {
    if (candidates.size() <= limit) {
        cursor = 0;
        return candidates;
    }
    const std::size_t start = cursor % candidates.size();
    std::vector<std::string> window;
    for (std::size_t i = 0; i < limit; ++i) {
        window.push_back(candidates[(start + i) % candidates.size()]);
    }
    cursor = (start + limit) % candidates.size();
    return window;
}

KyvMonitor::KyvMonitor(QString agent_key, fs::path config_dir, QObject* parent,
                       KyvMonitorSetup setup)
    : BaseAgentMonitor(std::move(agent_key), std::move(config_dir), parent),
      setup_(with_defaults(std::move(setup))),
      converger_(setup_.clock) {
    qRegisterMetaType<pet::agent_link::KyvTurnStarted>();
    qRegisterMetaType<pet::agent_link::KyvTurnCompleted>();
    const fs::path bridge = this->config_dir().parent_path() / BRIDGE_DIR_NAME;
    set_events_location(bridge, bridge / "kyv.jsonl");
    set_tailer(std::make_unique<DirGlobTailer>(bridge, "kyv*.jsonl", 5.0, 64,
                                               std::function<double()>{}, setup_.writer_liveness));
}

KyvMonitor::~KyvMonitor() {
    retire_worker();
}

void KyvMonitor::run_starting() {
    converger_.reset();
    turn_tracker_.reset();
    owner_files_.clear();
    online_.reset();
    probe_tick_ = 0;
    dead_probe_tick_ = 0;
    dead_probe_cursor_ = 0;
}

void KyvMonitor::worker_started() {
    probe_online();
}

void KyvMonitor::poll(std::optional<int> gen) {
    if (++probe_tick_ >= ONLINE_PROBE_EVERY_N_POLLS) {
        probe_tick_ = 0;
        probe_online();
    }
    BaseAgentMonitor::poll(gen);
    const std::set<std::string> dead = take_confirmed_dead_files();
    if (!dead.empty()) {
        std::vector<std::string> gone;
        for (const auto& [owner, path] : owner_files_) {
            if (dead.contains(path)) {
                gone.push_back(owner);
            }
        }
        for (const auto& owner : gone) {
            retire_owner(owner, "桥文件写者已确认死亡");
        }
    }
    maybe_probe_dead_writers();
    emit_converged(converger_.tick());
}

void KyvMonitor::probe_online() {
    bool online = false;
    try {
        for (const int port : candidate_ports()) {
            if (setup_.port_serves_host(port)) {
                online = true;
                break;
            }
        }
        online = online || setup_.desktop_process_running();
    } catch (const std::exception& error) {
        log::warning(std::string("KYV 在线探测异常: ") + error.what());
        online = false;
    }
    online_ = online;
    if (!online) {
        owner_files_.clear();
        dead_probe_cursor_ = 0;
    }
    emit_converged(converger_.set_online(online));
}

std::optional<std::string> KyvMonitor::owner_of_record(const Json& record,
                                                       const ReadCursor* cursor) {
    const auto owner =
        record_owner(record, cursor ? std::optional<ReadCursor>(*cursor) : std::nullopt);
    if (!owner) {
        return std::nullopt;
    }
    // Rejection is the converger's to report, once, when it handles the
    // record; the key is the writer's in every channel either way.
    const std::string key = converger_.admit_owner(*owner).first;
    if (cursor) {
        std::erase_if(owner_files_, [&](const auto& entry) { return entry.first == key; });
        owner_files_.emplace_back(key, cursor->path);
        if (owner_files_.size() > OWNER_FILE_MAX) {
            const auto active = converger_.owners_needing_liveness();
            const auto evicted = evict_inactive_owner_files(
                owner_files_, {active.begin(), active.end()}, OWNER_FILE_MAX);
            if (!evicted.empty()) {
                log::debug("写者文件映射超容量(" + std::to_string(OWNER_FILE_MAX) +
                           ")，淘汰非活跃写者 " + std::to_string(evicted.size()) +
                           " 条（活跃写者的映射一律保留）");
            }
        }
    }
    return key;
}

void KyvMonitor::on_parsed_record(const Json& record, const ReadCursor* cursor) {
    if (online_ == false) {
        return;  // an offline host has no state to converge
    }
    const std::string owner = member_text(record, "_scope");
    if (turn_tracker_.is_duplicate_start(record, owner)) {
        return;
    }
    const std::string session = record_session_id(record);
    const std::string step = member_text(record, "step");
    if (map_event_to_state(record) == KyvState::Thinking) {
        KyvTurnStarted turn{qtext(owner), qtext(session), qtext(step), 0};
        emit_buffered(SignalRole::Other, [turn](BaseAgentMonitor& base) mutable {
            auto& self = static_cast<KyvMonitor&>(base);
            turn.gen = self.emit_generation();
            emit self.kyv_turn_started(self.agent_key(), turn);
        });
    }
    emit_converged(converger_.handle_record(record, owner));
    if (auto identity = turn_tracker_.observe(record, cursor, owner)) {
        KyvTurnCompleted turn{std::move(*identity),
                              qtext(owner),
                              qtext(session),
                              qtext(step),
                              qtext(member_text(record, "event")),
                              0};
        emit_buffered(SignalRole::Other, [turn](BaseAgentMonitor& base) mutable {
            auto& self = static_cast<KyvMonitor&>(base);
            turn.gen = self.emit_generation();
            emit self.kyv_turn_completed(self.agent_key(), turn);
        });
    }
}

void KyvMonitor::on_duplicate_record(const Json& record) {
    if (agent_key() != u"kyv") {
        return;
    }
    emit_buffered(SignalRole::Other, [record](BaseAgentMonitor& base) {
        auto& self = static_cast<KyvMonitor&>(base);
        emit self.bridge_owner_attested(self.agent_key(), record);
    });
}

void KyvMonitor::emit_converged(const KyvOutputs& outputs) {
    for (const auto& output : outputs) {
        if (const auto* edge = std::get_if<KyvStateEdge>(&output)) {
            emit_buffered(SignalRole::Other, [edge = *edge](BaseAgentMonitor& base) {
                auto& self = static_cast<KyvMonitor&>(base);
                emit self.kyv_state_changed(qtext(edge.from), qtext(edge.to), qtext(edge.source),
                                            self.emit_generation());
            });
        } else if (const auto* message = std::get_if<KyvHumanMessage>(&output)) {
            emit_buffered(SignalRole::Other, [message = *message](BaseAgentMonitor& base) {
                auto& self = static_cast<KyvMonitor&>(base);
                emit self.kyv_user_message(qtext(message.session_id), qtext(message.text),
                                           self.emit_generation());
            });
        }
    }
}

void KyvMonitor::retire_owner(const std::string& owner, const std::string& reason) {
    std::erase_if(owner_files_, [&](const auto& entry) { return entry.first == owner; });
    emit_converged(converger_.retire_scope(owner));
    log::info(reason + "，退役其状态与交互归属: " + first_code_points(owner, 120));
    emit_buffered(SignalRole::Other, [owner = qtext(owner)](BaseAgentMonitor& base) {
        auto& self = static_cast<KyvMonitor&>(base);
        emit self.kyv_scope_retired(owner, self.emit_generation());
    });
}

const std::string* KyvMonitor::owner_file(const std::string& owner) const {
    for (const auto& [key, path] : owner_files_) {
        if (key == owner) {
            return &path;
        }
    }
    return nullptr;
}

void KyvMonitor::maybe_probe_dead_writers() {
    if (++dead_probe_tick_ < setup_.dead_writer_probe_every) {
        return;
    }
    dead_probe_tick_ = 0;
    std::vector<std::string> candidates;
    for (const auto& owner : converger_.owners_needing_liveness()) {
        if (!owner.empty() && owner_file(owner)) {
            candidates.push_back(owner);
        }
    }
    for (const auto& owner :
         rotated_probe_window(candidates, dead_probe_cursor_, DEAD_WRITER_PROBE_LIMIT)) {
        const std::string* path = owner_file(owner);
        const auto pid = path ? writer_pid(*path) : std::nullopt;
        // Only proof of death retires: a quiet writer, or one we may not
        // probe, keeps its state.
        if (pid && setup_.writer_liveness(*pid) == platform::Liveness::Dead) {
            retire_owner(owner, "桥写者进程已确认死亡（存活探活）");
        }
    }
}

}  // namespace pet::agent_link
