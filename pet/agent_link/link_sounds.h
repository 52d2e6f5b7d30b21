// The three lifecycle sounds of the agent link ("start", "done", "error")
// with the user's switches, files and volume, and one cooldown over every
// agent and event. GUI thread.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pet {
class ConfigView;
}

namespace pet::agent_link {

class LinkSounds {
  public:
    // True when playback was submitted.
    using Player = std::function<bool(const QString& path, double volume)>;
    using BuiltinResolver =
        std::function<std::optional<std::filesystem::path>(std::string_view sound_id)>;

    LinkSounds(const ConfigView& cfg, std::function<double()> clock, Player play,
               BuiltinResolver resolve_builtin);

    // Plays the event's sound unless a switch, a missing file or the
    // cooldown says no; true when it was handed to the player.
    bool play(std::string_view event, const QString& agent_key);
    // What each agent played last is forgotten (the pet was hidden).
    void forget_last_events() { last_event_.clear(); }
    void forget_agent(const QString& agent_key) { last_event_.erase(agent_key); }

  private:
    std::optional<QString> resolve(const std::string& value) const;

    const ConfigView& cfg_;
    std::function<double()> clock_;
    Player play_;
    BuiltinResolver resolve_builtin_;
    double last_at_ = -std::numeric_limits<double>::infinity();
    std::map<QString, std::pair<std::string, double>> last_event_;
};

}  // namespace pet::agent_link
