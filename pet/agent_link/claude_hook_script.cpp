#include "pet/agent_link/claude_hook_script.h"

#include <system_error>

#include "pet/base/json_state_files.h"
#include "pet/base/temp_file_guard.h"

namespace pet::agent_link {
namespace fs = std::filesystem;

std::string shell_quoted(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string build_hook_command(std::string_view command_template, const fs::path& script,
                               std::string_view event) {
    std::string command(command_template);
    const auto replace = [&command](std::string_view field, const std::string& value) {
        if (const auto at = command.find(field); at != std::string::npos) {
            command.replace(at, field.size(), value);
        }
    };
    replace("{script}", shell_quoted(script.string()));
    replace("{event}", std::string(event));
    return command;
}

const std::string& hook_script_text() {
    // Claude Code waits for the hook and reads its exit status: the script
    // never fails, whatever arrives on its input.
    static const std::string text = R"PY(#!/usr/bin/env python3
# Written by kyv-pet: one line per Claude Code hook event, for the pet.
import json
import os
import sys
import time


def main():
    event = sys.argv[1] if len(sys.argv) > 1 else "unknown"
    tool = None
    try:
        if sys.stdin is not None and not sys.stdin.isatty():
            raw = sys.stdin.read()
            if raw.strip():
                payload = json.loads(raw)
                if isinstance(payload, dict):
                    name = payload.get("tool_name")
                    if isinstance(name, str) and name:
                        tool = name
    except Exception:
        pass
    line = {"ts": time.time(), "agent": "claude", "event": event}
    if tool is not None:
        line["tool"] = tool
    folder = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "claude.jsonl"), "a", encoding="utf-8") as out:
        out.write(json.dumps(line, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    try:
        main()
    except Exception:
        pass
)PY";
    return text;
}

HookScript ensure_hook_script(const fs::path& events_file) {
    const fs::path folder = events_file.parent_path();
    fs::create_directories(folder);
    // The script runs with the user's rights at every tool call of Claude
    // Code: nobody else may change it or put another in its place.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path script = folder / HOOK_SCRIPT_NAME;
    const fs::path temp = atomic_temp_path(script);
    TempFileGuard guard{temp};
    write_new_synced_file(temp, hook_script_text());
    fs::permissions(temp, fs::perms::owner_all, fs::perm_options::replace);
    atomic_replace_with_retry(temp, script);
    return {script, HOOK_COMMAND_TEMPLATE};
}

}  // namespace pet::agent_link
