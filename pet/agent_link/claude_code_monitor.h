// Claude Code reaches the pet through hooks: for six of its events it runs
// the pet's script, which appends a line to the pet's claude.jsonl, and the
// base poll cycle reads that file. The hook entries live in Claude Code's
// user settings, where the pet touches only entries it recognises as its
// own; they stay there, running monitor or not, until removed.
#pragma once

#include <array>
#include <filesystem>
#include <string_view>

#include "pet/agent_link/base_agent_monitor.h"

namespace pet::agent_link {

class ClaudeCodeMonitor : public BaseAgentMonitor {
    Q_OBJECT

  public:
    static constexpr std::array<std::string_view, 6> HOOK_EVENTS = {
        "PreToolUse", "PostToolUse",  "PostToolUseFailure",
        "Stop",       "SessionStart", "UserPromptSubmit"};
    static constexpr const char* HOOK_FLAG = "x-kyv-pet";

    using BaseAgentMonitor::BaseAgentMonitor;

    // Rewrites the hook script first, so a newer program's script replaces
    // an older one; a failure there does not keep the monitor from starting.
    bool start() override;

    // .claude/settings.json in the user's home.
    static std::filesystem::path get_settings_path();

    // Puts one entry of the pet's per hook event after the user's entries,
    // replacing an older pet entry. False, with the file untouched, when it
    // cannot be parsed or written.
    static bool install_hooks(const std::filesystem::path& events_file,
                              const std::filesystem::path& settings_path = get_settings_path());
    // Takes the pet's entries out; events left empty go. True when nothing
    // of the pet's remains.
    static bool uninstall_hooks(const std::filesystem::path& settings_path = get_settings_path());

    // The flag, or for entries from before the flag, a command running the
    // pet's script.
    static bool is_our_hook_entry(const json::Json& entry);
};

}  // namespace pet::agent_link
