#include "pet/agent_link/link_sounds.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "pet/base/config_value_rules.h"
#include "pet/base/json_dialect.h"
#include "pet/base/logging.h"
#include "pet/config/config_view.h"

namespace pet::agent_link {
namespace {

using json::Json;

double number_or(const Json& group, const char* name, double fallback) {
    const auto it = group.find(name);
    if (it == group.end() || !it->is_number()) {
        return fallback;
    }
    const double value = it->get<double>();
    return std::isfinite(value) ? value : fallback;
}

bool switch_on(const Json& group, const std::string& name, bool fallback) {
    const auto it = group.find(name);
    return it == group.end() ? fallback : config::is_truthy(*it);
}

}  // namespace

LinkSounds::LinkSounds(const ConfigView& cfg, std::function<double()> clock, Player play,
                       BuiltinResolver resolve_builtin)
    : cfg_(cfg),
      clock_(std::move(clock)),
      play_(std::move(play)),
      resolve_builtin_(std::move(resolve_builtin)) {}

std::optional<QString> LinkSounds::resolve(const std::string& value) const {
    if (value.rfind("builtin:", 0) == 0) {
        const std::optional<std::filesystem::path> file =
            resolve_builtin_ ? resolve_builtin_(value) : std::nullopt;
        if (!file) {
            return std::nullopt;
        }
        return QString::fromStdString(file->string());
    }
    QString path = QString::fromStdString(value);
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    return path;
}

bool LinkSounds::play(std::string_view event, const QString& agent_key) {
    Json group = cfg_.get("agent_link", Json::object());
    if (!group.is_object()) {
        group = Json::object();
    }
    const std::string name(event);
    if (!switch_on(group, "sound_enabled", false) ||
        !switch_on(group, "sound_" + name + "_enabled", true)) {
        return false;
    }
    const auto stored = group.find("sound_" + name + "_path");
    const std::string value =
        stored == group.end()
            ? "builtin:agent-" + name
            : QString::fromStdString(config::value_as_text(*stored)).trimmed().toStdString();
    if (value.empty()) {
        return false;
    }
    const std::optional<QString> path = resolve(value);
    if (!path || !QFileInfo(*path).isFile()) {
        return false;
    }
    const double now = clock_();
    const double cooldown = std::max(0.0, number_or(group, "sound_cooldown_seconds", 2.0));
    if (now - last_at_ < cooldown) {
        return false;
    }
    if (const auto last = last_event_.find(agent_key);
        last != last_event_.end() && last->second.first == name && last->second.second == now) {
        return false;
    }
    last_at_ = now;
    last_event_[agent_key] = {name, now};
    log::info(QStringLiteral("播放联动音效 event=%1 agent=%2 path=%3")
                  .arg(QString::fromStdString(name), agent_key, *path)
                  .toStdString());
    return play_ && play_(*path, number_or(group, "sound_volume", 0.65));
}

}  // namespace pet::agent_link
