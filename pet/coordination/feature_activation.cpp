#include "pet/coordination/feature_activation.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/coordination/feature_catalogue.h"

namespace pet::features {
namespace {

namespace fs = std::filesystem;
using json::Json;

// The snapshot is one word: bit i = catalogue module i enabled; the top bit
// marks "nothing frozen". Written once on the GUI thread during start-up and
// only read afterwards, from any thread.
constexpr std::uint32_t NOT_FROZEN = 1u << 31;
std::atomic<std::uint32_t> g_snapshot{NOT_FROZEN};

static_assert(FEATURE_COUNT < 31, "the snapshot word holds one bit per module");

// requires_ of every module as a bit mask, from the catalogue table.
const std::array<std::uint32_t, FEATURE_COUNT>& requirement_masks() {
    static const std::array<std::uint32_t, FEATURE_COUNT> masks = [] {
        std::array<std::uint32_t, FEATURE_COUNT> out{};
        const auto& catalogue = feature_catalogue();
        for (int i = 0; i < FEATURE_COUNT; ++i) {
            for (const auto& req : catalogue[i].requires_) {
                const int r = feature_index(req);
                if (r >= 0) {
                    out[i] |= 1u << r;
                }
            }
        }
        return out;
    }();
    return masks;
}

// The same rule as resolve_dependencies, over bits: a requested module runs
// when all its hard requirements are requested.
std::uint32_t active_mask(std::uint32_t requested) {
    const auto& masks = requirement_masks();
    std::uint32_t active = 0;
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        const std::uint32_t bit = 1u << i;
        if ((requested & bit) && (masks[i] & ~requested) == 0) {
            active |= bit;
        }
    }
    return active;
}

std::uint32_t mask_of(const std::vector<std::string>& ids) {
    std::uint32_t mask = 0;
    for (const auto& id : ids) {
        const int i = feature_index(id);
        if (i >= 0) {
            mask |= 1u << i;
        }
    }
    return mask;
}

// Catalogue ids of a mask, sorted by id.
std::vector<std::string> sorted_ids(std::uint32_t mask) {
    std::vector<std::string> out;
    const auto& catalogue = feature_catalogue();
    for (int i = 0; i < FEATURE_COUNT; ++i) {
        if (mask & (1u << i)) {
            out.push_back(catalogue[i].id);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> known_only(const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    for (const auto& id : ids) {
        if (feature_index(id) >= 0 && std::find(out.begin(), out.end(), id) == out.end()) {
            out.push_back(id);
        }
    }
    return out;
}

std::string repr_text(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::string list_repr(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", " : "") + repr_text(items[i]);
    }
    return out + "]";
}

// Known ids of an object's list `enabled`, or nothing when the value has no
// such list. A list with a non-text element gives every module.
std::optional<std::vector<std::string>> known_of_stored_list(const Json& value) {
    if (!value.is_object() || !value.contains("enabled") || !value["enabled"].is_array()) {
        return std::nullopt;
    }
    try {
        return normalize_enabled(value["enabled"]).known;
    } catch (const InvalidFeatureValue&) {
        return migration_baseline();
    }
}

}  // namespace

NormalizedEnabled normalize_enabled(const Json& value) {
    if (!value.is_array()) {
        throw InvalidFeatureValue("enabled is not a list");
    }
    NormalizedEnabled out;
    for (const auto& element : value) {
        if (!element.is_string()) {
            throw InvalidFeatureValue("enabled holds an element that is not text");
        }
        const auto& id = element.get_ref<const std::string&>();
        auto& bucket = feature_index(id) >= 0 ? out.known : out.other;
        if (std::find(bucket.begin(), bucket.end(), id) == bucket.end()) {
            bucket.push_back(id);
        }
    }
    return out;
}

bool ResolvedFeatures::is_active(std::string_view id) const {
    return std::find(active.begin(), active.end(), id) != active.end();
}

ResolvedFeatures resolve_dependencies(const std::vector<std::string>& enabled) {
    const std::vector<std::string> requested = known_only(enabled);
    auto is_requested = [&](const std::string& id) {
        return std::find(requested.begin(), requested.end(), id) != requested.end();
    };

    // Breadth-first along requires_, so a requirement the user did not
    // enable is looked at too.
    std::vector<std::string> pulled = requested;
    for (std::size_t i = 0; i < pulled.size(); ++i) {
        for (const auto& req : find_feature(pulled[i])->requires_) {
            if (find_feature(req) && std::find(pulled.begin(), pulled.end(), req) == pulled.end()) {
                pulled.push_back(req);
            }
        }
    }

    ResolvedFeatures out;
    for (const auto& id : pulled) {
        std::vector<std::string> missing;
        for (const auto& req : find_feature(id)->requires_) {
            if (!is_requested(req)) {
                missing.push_back(req);
            }
        }
        if (!missing.empty()) {
            out.blocked.emplace_back(id, std::move(missing));
        }
    }
    for (const auto& id : requested) {
        const bool blocked = std::any_of(out.blocked.begin(), out.blocked.end(),
                                         [&](const auto& entry) { return entry.first == id; });
        if (!blocked) {
            out.active.push_back(id);
        }
    }
    return out;
}

bool is_upgrade_installation(const fs::path& dir, const std::optional<fs::path>& store_file) {
    std::error_code ec;
    const fs::path store = store_file.value_or(dir / "config.json");
    if (fs::exists(store, ec) || ec) {
        return true;
    }
    if (fs::exists(dir / "sessions", ec) || ec) {
        return true;
    }
    fs::directory_iterator it(dir, ec);
    if (ec) {
        // No data directory at all is a new installation; any other trouble
        // looking counts as an upgrade, which keeps every module.
        return ec != std::errc::no_such_file_or_directory;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() >= 17 && name.starts_with("config-slot-") && name.ends_with(".json")) {
            return true;
        }
    }
    return static_cast<bool>(ec);
}

std::vector<std::string> installation_default(const fs::path& dir,
                                              const std::optional<fs::path>& store_file) {
    return is_upgrade_installation(dir, store_file) ? migration_baseline()
                                                    : std::vector<std::string>{};
}

ActivationDecision decide_from_value(const Json& value, const fs::path& dir,
                                     const std::optional<fs::path>& store_file) {
    ActivationDecision decision;
    if (value.is_null()) {
        const bool upgrade = is_upgrade_installation(dir, store_file);
        decision.enabled = upgrade ? migration_baseline() : std::vector<std::string>{};
        Json enabled = Json::array();
        for (const auto& id : decision.enabled) {
            enabled.push_back(id);
        }
        decision.store_value = Json{{"version", CURRENT_VERSION}, {"enabled", enabled}};
        log::info(std::string("功能模块激活：") + (upgrade ? "升级" : "新装") +
                  "安装，初始启用集合 " + std::to_string(decision.enabled.size()) +
                  " 项（随下次配置保存落盘）");
        return decision;
    }
    const bool well_formed = value.is_object() && value.contains("version") &&
                             value["version"].is_number_integer() && value["version"] == 1 &&
                             value.contains("enabled") && value["enabled"].is_array();
    if (!well_formed) {
        log::warning("功能模块激活：配置值损坏或版本不认识（保留原数据，本次按全模块运行）: " +
                     repr_text(value.type_name()));
        decision.enabled = migration_baseline();
        return decision;
    }
    NormalizedEnabled normalized;
    try {
        normalized = normalize_enabled(value["enabled"]);
    } catch (const InvalidFeatureValue&) {
        log::warning("功能模块激活：启用列表元素损坏（保留原数据，本次按全模块运行）");
        decision.enabled = migration_baseline();
        return decision;
    }
    if (!normalized.other.empty()) {
        log::info("功能模块激活：" + std::to_string(normalized.other.size()) +
                  " 个未知模块 ID 保留在盘上但不激活: " + list_repr(normalized.other));
    }
    decision.enabled = std::move(normalized.known);
    return decision;
}

std::vector<std::string> settings_process_enabled(const fs::path& dir) {
    Json value = nullptr;
    const JsonDictRead read = read_json_dict(dir / "config.json");
    if (read.ok() && read.data->contains(ACTIVATION_KEY)) {
        value = (*read.data)[ACTIVATION_KEY];
    }
    if (value.is_null()) {
        if (const char* env = std::getenv(ENV_FEATURE_SNAPSHOT)) {
            std::vector<std::string> pieces;
            std::string_view rest(env);
            while (true) {
                const auto comma = rest.find(',');
                const std::string piece(rest.substr(0, comma));
                if (piece.find_first_not_of(" \t\r\n\f\v") != std::string::npos) {
                    pieces.push_back(piece);
                }
                if (comma == std::string_view::npos) {
                    break;
                }
                rest.remove_prefix(comma + 1);
            }
            return known_only(pieces);
        }
        return installation_default(dir);
    }
    return known_of_stored_list(value).value_or(migration_baseline());
}

std::vector<std::string> freeze_for_settings_process(const fs::path& dir) {
    return freeze(settings_process_enabled(dir));
}

std::vector<std::string> freeze(const std::vector<std::string>& enabled) {
    std::uint32_t expected = NOT_FROZEN;
    g_snapshot.compare_exchange_strong(expected, mask_of(enabled), std::memory_order_acq_rel);
    return sorted_ids(g_snapshot.load(std::memory_order_acquire));
}

std::optional<std::vector<std::string>> frozen_snapshot() {
    const std::uint32_t snap = g_snapshot.load(std::memory_order_acquire);
    if (snap & NOT_FROZEN) {
        return std::nullopt;
    }
    return sorted_ids(snap);
}

bool is_active(std::string_view feature_id) {
    const std::uint32_t snap = g_snapshot.load(std::memory_order_acquire);
    if (snap & NOT_FROZEN) {
        return true;
    }
    const int index = feature_index(feature_id);
    if (index < 0) {
        return true;
    }
    return (active_mask(snap) >> index) & 1u;
}

std::optional<std::string> snapshot_env_value() {
    const auto snap = frozen_snapshot();
    if (!snap) {
        return std::nullopt;
    }
    std::string out;
    for (const auto& id : *snap) {
        out += (out.empty() ? "" : ",") + id;
    }
    return out;
}

std::vector<std::string> pending_from_value(const Json& value) {
    if (auto stored = known_of_stored_list(value)) {
        return *stored;
    }
    return frozen_snapshot().value_or(migration_baseline());
}

void reset_snapshot_for_tests() {
    g_snapshot.store(NOT_FROZEN, std::memory_order_release);
}

}  // namespace pet::features
