// The command Claude Code runs for each hook event: a small Python script
// in the pet's event folder that appends one JSON line per event to
// claude.jsonl beside it. Claude Code hands the command to the POSIX shell,
// so every part of it that comes from a path is single-quoted.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pet::agent_link {

inline constexpr const char* HOOK_SCRIPT_NAME = "claude_event_hook.py";
// "{script}" becomes the quoted script path, "{event}" the event name.
inline constexpr const char* HOOK_COMMAND_TEMPLATE = "'python3' {script} {event}";

// `text` as one word of the POSIX shell, whatever it holds.
std::string shell_quoted(std::string_view text);

std::string build_hook_command(std::string_view command_template,
                               const std::filesystem::path& script, std::string_view event);

// The script's source.
const std::string& hook_script_text();

struct HookScript {
    std::filesystem::path script;
    std::string command_template;
};

// Writes the script (always anew, so a newer program replaces an older
// one) beside `events_file`, owner-only like its folder. Throws the file
// system's errors.
HookScript ensure_hook_script(const std::filesystem::path& events_file);

}  // namespace pet::agent_link
