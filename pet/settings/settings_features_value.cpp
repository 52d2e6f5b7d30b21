#include "pet/settings/settings_features_value.h"

#include <algorithm>
#include <set>

#include "pet/base/logging.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/feature_catalogue.h"

namespace pet::settings {
namespace {

using pet::json::Json;

// The ids of the stored list that this version does not know.
std::vector<std::string> unknown_stored_ids(const Json& stored) {
    if (!stored.is_object() || !stored.contains("enabled") || !stored["enabled"].is_array()) {
        return {};
    }
    try {
        return pet::features::normalize_enabled(stored["enabled"]).other;
    } catch (const pet::features::InvalidFeatureValue&) {
        pet::log::info("功能模块激活：启用列表元素损坏，按功能页的明确选择重写");
        return {};
    }
}

}  // namespace

std::map<std::string, QString> feature_dependency_hints(const std::vector<std::string>& pending) {
    std::map<std::string, QString> hints;
    const auto resolved = pet::features::resolve_dependencies(pending);
    for (const auto& [blocked, missing] : resolved.blocked) {
        const auto* spec = pet::features::find_feature(blocked);
        if (!spec) {
            continue;
        }
        const QString name =
            QStringLiteral("「") + QString::fromStdString(spec->name) + QStringLiteral("」");
        for (const std::string& needed : missing) {
            QString& hint = hints[needed];
            hint += (hint.isEmpty() ? QString() : QStringLiteral("、")) + name;
        }
    }
    for (auto& [id, hint] : hints) {
        hint += QStringLiteral("需要它才能用");
    }
    return hints;
}

bool same_feature_ids(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    return std::set<std::string>(a.begin(), a.end()) == std::set<std::string>(b.begin(), b.end());
}

std::optional<Json> feature_activation_to_write(const std::vector<std::string>& pending,
                                                const std::vector<std::string>& shown_at_open,
                                                const Json& stored) {
    // Untouched, the page must not put its opening view over a value
    // another writer stored while the window was open.
    if (same_feature_ids(pending, shown_at_open) ||
        same_feature_ids(pending, pet::features::pending_from_value(stored))) {
        return std::nullopt;
    }
    Json enabled = Json::array();
    std::set<std::string> seen;
    const auto add = [&](const std::string& id) {
        if (seen.insert(id).second) {
            enabled.push_back(id);
        }
    };
    for (const std::string& id : pending) {
        add(id);
    }
    for (const std::string& id : unknown_stored_ids(stored)) {
        add(id);
    }
    return Json{{"version", pet::features::CURRENT_VERSION}, {"enabled", std::move(enabled)}};
}

}  // namespace pet::settings
