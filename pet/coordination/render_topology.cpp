#include "pet/coordination/render_topology.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <mutex>

#include "pet/base/config_value_rules.h"
#include "pet/base/data_dir.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/base/text_chars.h"
#include "pet/config_schema/typed_read.h"
#include "pet/coordination/feature_activation.h"

namespace pet::topology {
namespace {

namespace fs = std::filesystem;

// One rule for both variables, so a value never means different things in
// the pet process and its settings process.
std::optional<bool> overlay_from_env(const char* name) {
    const char* raw = std::getenv(name);
    if (!raw) {
        return std::nullopt;
    }
    std::string value = text::trimmed(raw);
    for (auto& c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value.empty()) {
        return std::nullopt;
    }
    return value != TOPOLOGY_LEGACY;
}

struct CaptureSnapshot {
    std::mutex mutex;
    std::map<std::string, bool> values;
};

CaptureSnapshot& capture_snapshot() {
    static CaptureSnapshot snapshot;
    return snapshot;
}

bool read_capture_switch(const fs::path& path) {
    const JsonDictRead read = read_json_object(path);
    switch (read.status) {
        case JsonReadStatus::Missing:
        case JsonReadStatus::Unreadable:
            log::debug("拓扑门：捕获模式配置不可读，按未开启处理: " + path.string() +
                       (read.error.empty() ? "" : " (" + read.error + ")"));
            return false;
        case JsonReadStatus::Corrupt:
            log::debug("拓扑门：捕获模式配置不可读，按未开启处理: " + read.error);
            return false;
        case JsonReadStatus::NotObject:
            log::warning("拓扑门：配置不是对象，捕获模式按未开启处理: " + path.string());
            return false;
        case JsonReadStatus::Ok:
            break;
    }
    const json::Json& data = *read.data;
    if (!features::is_active("stream_capture")) {
        return false;
    }
    return config::read_setting(data, config::keys::STREAM_CAPTURE_MODE);
}

}  // namespace

bool is_overlay_topology() {
    if (auto parent = overlay_from_env(ENV_PARENT_TOPOLOGY)) {
        return *parent;
    }
    if (auto own = overlay_from_env(ENV_TOPOLOGY)) {
        return *own;
    }
    return !stream_capture_mode_enabled();
}

std::string runtime_topology_env_value() {
    return is_overlay_topology() ? TOPOLOGY_OVERLAY : TOPOLOGY_LEGACY;
}

bool env_forces_legacy() {
    const auto own = overlay_from_env(ENV_TOPOLOGY);
    return own && !*own;
}

fs::path topology_config_path() {
    return data_dir() / "config.json";
}

bool stream_capture_mode_enabled(const std::optional<fs::path>& path) {
    const fs::path target = path.value_or(topology_config_path());
    auto& snapshot = capture_snapshot();
    std::lock_guard lock(snapshot.mutex);
    const auto it = snapshot.values.find(target.string());
    if (it != snapshot.values.end()) {
        return it->second;
    }
    const bool value = read_capture_switch(target);
    snapshot.values.emplace(target.string(), value);
    return value;
}

bool capture_switch_is_restart_level() {
    return stream_capture_mode_enabled();
}

bool effective_stream_capture_mode(const json::Json& window_value) {
    return stream_capture_mode_enabled() || config::is_truthy(window_value);
}

void reset_capture_snapshot_for_tests() {
    auto& snapshot = capture_snapshot();
    std::lock_guard lock(snapshot.mutex);
    snapshot.values.clear();
}

}  // namespace pet::topology
