#include "pet/profiles/runtime_markers.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <unistd.h>

#include "pet/base/json_dialect.h"
#include "pet/base/json_state_files.h"
#include "pet/base/json_whole_number.h"
#include "pet/platform/process_liveness.h"

namespace pet {
namespace fs = std::filesystem;
using json::Json;

namespace {

constexpr std::string_view VERSIONED_PREFIX = "pet-runtime-v2-";
constexpr std::string_view OLDER_PREFIX = "runtime-";
constexpr std::string_view MARKER_SUFFIX = ".json";

long long own_pid() {
    return ::getpid();
}

void remove_quietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

bool is_marker_name(const std::string& name) {
    return name.ends_with(MARKER_SUFFIX) &&
           (name.starts_with(VERSIONED_PREFIX) || name.starts_with(OLDER_PREFIX));
}

// The digits at the front of `text`, when `rest` follows them exactly or
// (with `rest_is_prefix`) begins what follows them.
std::optional<long long> pid_before(std::string_view text, std::string_view rest,
                                    bool rest_is_prefix) {
    std::size_t digits = 0;
    while (digits < text.size() && digits < 10 && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    const std::string_view after = text.substr(digits);
    if (digits == 0 || (rest_is_prefix ? !after.starts_with(rest) : after != rest)) {
        return std::nullopt;
    }
    return std::stoll(std::string(text.substr(0, digits)));
}

// The pid a marker's name carries.
std::optional<long long> marker_name_pid(std::string_view name) {
    if (!name.ends_with(MARKER_SUFFIX)) {
        return std::nullopt;
    }
    if (name.starts_with(VERSIONED_PREFIX)) {
        return pid_before(name.substr(VERSIONED_PREFIX.size()), "-slot-", true);
    }
    if (name.starts_with(OLDER_PREFIX)) {
        return pid_before(name.substr(OLDER_PREFIX.size()), MARKER_SUFFIX, false);
    }
    return std::nullopt;
}

// The writer of "<marker>.<pid>.<8 hex>.tmp", the temporary file of a
// marker write.
std::optional<long long> marker_temp_pid(std::string_view name) {
    constexpr std::string_view TEMP_SUFFIX = ".tmp";
    constexpr std::size_t HEX_DIGITS = 8;
    if (!name.ends_with(TEMP_SUFFIX)) {
        return std::nullopt;
    }
    name.remove_suffix(TEMP_SUFFIX.size());
    if (name.size() < HEX_DIGITS + 1 || name[name.size() - HEX_DIGITS - 1] != '.') {
        return std::nullopt;
    }
    const std::string_view hex = name.substr(name.size() - HEX_DIGITS);
    if (!std::all_of(hex.begin(), hex.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
        return std::nullopt;
    }
    name.remove_suffix(HEX_DIGITS + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || !marker_name_pid(name.substr(0, dot))) {
        return std::nullopt;
    }
    return pid_before(name.substr(dot + 1), "", false);
}

std::optional<long long> member_number(const Json& marker, const char* key) {
    const auto found = marker.find(key);
    if (found == marker.end()) {
        return 0;
    }
    return json::whole_number_from_value(*found);
}

}  // namespace

std::string runtime_marker_label(std::string_view instance_id) {
    std::string label(instance_id);
    if (label.starts_with("slot-")) {
        label.erase(0, 5);
    }
    if (label.empty()) {
        return "0";
    }
    for (char& c : label) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!allowed) {
            c = '_';
        }
    }
    return label;
}

std::string runtime_marker_name(std::string_view instance_id, bool versioned,
                                std::optional<long long> pid) {
    const std::string pid_text = std::to_string(pid.value_or(own_pid()));
    if (!versioned) {
        return std::string(OLDER_PREFIX) + pid_text + std::string(MARKER_SUFFIX);
    }
    return std::string(VERSIONED_PREFIX) + pid_text + "-slot-" + runtime_marker_label(instance_id) +
           std::string(MARKER_SUFFIX);
}

fs::path runtime_marker_path(const fs::path& dir, std::string_view instance_id, bool versioned,
                             std::optional<long long> pid) {
    return dir / runtime_marker_name(instance_id, versioned, pid);
}

fs::path write_runtime_marker(const fs::path& dir, std::string_view instance_id, double x, double y,
                              double w, double h, bool versioned) {
    const fs::path path = runtime_marker_path(dir, instance_id, versioned);
    try {
        if (versioned) {
            remove_quietly(runtime_marker_path(dir, instance_id, false));
        }
        for (double value : {x, y, w, h}) {
            if (!std::isfinite(value) || std::fabs(value) > 1e15) {
                return path;
            }
        }
        const auto whole = [](double value) { return static_cast<long long>(std::trunc(value)); };
        const Json marker = {
            {"pid", own_pid()}, {"x", whole(x)}, {"y", whole(y)}, {"w", whole(w)}, {"h", whole(h)}};
        // The temporary name ends in ".tmp", so no reader takes it for a marker.
        atomic_write_text(path, json::dump_compact(marker));
    } catch (...) {
        // A missing marker only means a settings window may open over the pet.
    }
    return path;
}

void delete_runtime_marker(const fs::path& dir, std::string_view instance_id) {
    remove_quietly(runtime_marker_path(dir, instance_id, true));
    remove_quietly(runtime_marker_path(dir, instance_id, false));
}

std::vector<fs::path> list_runtime_marker_files(const fs::path& dir) {
    std::vector<fs::path> markers;
    std::error_code error;
    fs::directory_iterator it(dir, error);
    if (error) {
        return {};
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            return {};
        }
        if (is_marker_name(it->path().filename().string())) {
            markers.push_back(it->path());
        }
    }
    return markers;
}

std::size_t remove_dead_runtime_markers(const fs::path& dir, const PidAliveFunction& pet_alive_fn) {
    std::vector<fs::path> dead;
    std::error_code error;
    for (fs::directory_iterator it(dir, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::optional<long long> owner = marker_name_pid(name);
        if (!owner) {
            owner = marker_temp_pid(name);
        }
        std::error_code status_error;
        if (!owner || *owner == own_pid() ||
            it->symlink_status(status_error).type() != fs::file_type::regular) {
            continue;
        }
        const bool alive =
            pet_alive_fn ? pet_alive_fn(*owner) : platform::pid_runs_this_program(*owner);
        if (!alive) {
            dead.push_back(it->path());
        }
    }
    std::size_t removed = 0;
    for (const fs::path& path : dead) {
        std::error_code ignored;
        removed += fs::remove(path, ignored) ? 1 : 0;
    }
    return removed;
}

std::vector<LiveInstance> read_live_instances(const fs::path& dir,
                                              std::optional<long long> exclude_pid,
                                              const std::vector<fs::path>& exclude_markers,
                                              const PidAliveFunction& pid_alive_fn) {
    std::vector<std::string> excluded_names;
    for (const fs::path& marker : exclude_markers) {
        excluded_names.push_back(marker.filename().string());
    }
    std::vector<LiveInstance> live;
    for (const fs::path& path : list_runtime_marker_files(dir)) {
        const JsonDictRead read = read_json_dict(path);
        if (!read.ok()) {
            continue;  // perhaps mid-write by its owner: never deleted for that
        }
        const auto pid = member_number(*read.data, "pid");
        if (!pid) {
            continue;
        }
        if ((exclude_pid && *pid == *exclude_pid) ||
            std::find(excluded_names.begin(), excluded_names.end(), path.filename().string()) !=
                excluded_names.end()) {
            continue;
        }
        const bool alive = pid_alive_fn ? pid_alive_fn(*pid) : platform::pid_alive(*pid);
        if (!alive) {
            remove_quietly(path);  // the marker of a dead process is reclaimed
            continue;
        }
        LiveInstance instance{*pid};
        const auto x = member_number(*read.data, "x");
        const auto y = member_number(*read.data, "y");
        const auto w = member_number(*read.data, "w");
        const auto h = member_number(*read.data, "h");
        if (!x || !y || !w || !h) {
            continue;
        }
        instance.x = *x;
        instance.y = *y;
        instance.w = *w;
        instance.h = *h;
        live.push_back(instance);
    }
    return live;
}

}  // namespace pet
