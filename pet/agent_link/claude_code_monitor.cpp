#include "pet/agent_link/claude_code_monitor.h"

#include <exception>

#include "pet/agent_link/claude_hook_script.h"
#include "pet/agent_link/claude_settings_file.h"
#include "pet/base/logging.h"
#include "pet/base/path_checks.h"

namespace pet::agent_link {
namespace fs = std::filesystem;
using json::Json;

namespace {

// Names of the scripts older pets wrote without the flag (the Windows one
// included: a settings file may have travelled).
constexpr std::array<std::string_view, 2> OUR_SCRIPT_NAMES = {"claude_event_hook.ps1",
                                                              "claude_event_hook.py"};

Json hook_entry(const std::string& command) {
    Json entry = Json::object();
    entry["matcher"] = "";
    entry["hooks"] = Json::array({Json{{"type", "command"}, {"command", command}}});
    entry[ClaudeCodeMonitor::HOOK_FLAG] = true;
    return entry;
}

// The entries of a list that are not the pet's.
Json without_ours(const Json& entries) {
    Json kept = Json::array();
    for (const Json& entry : entries) {
        if (!ClaudeCodeMonitor::is_our_hook_entry(entry)) {
            kept.push_back(entry);
        }
    }
    return kept;
}

}  // namespace

bool ClaudeCodeMonitor::start() {
    try {
        ensure_hook_script(events_file());
    } catch (const std::exception& error) {
        log::debug(std::string("刷新 Claude hook 脚本失败: ") + error.what());
    }
    return BaseAgentMonitor::start();
}

fs::path ClaudeCodeMonitor::get_settings_path() {
    return expand_home("~/.claude/settings.json");
}

bool ClaudeCodeMonitor::is_our_hook_entry(const Json& entry) {
    if (!entry.is_object()) {
        return false;
    }
    if (const Json* flag = json::member(entry, HOOK_FLAG); flag && flag->is_boolean() && *flag) {
        return true;
    }
    const Json* hooks = json::member(entry, "hooks");
    if (!hooks || !hooks->is_array()) {
        return false;
    }
    for (const Json& hook : *hooks) {
        const Json* command = json::member(hook, "command");
        if (!command || !command->is_string()) {
            continue;
        }
        const std::string& text = command->get_ref<const std::string&>();
        for (const auto name : OUR_SCRIPT_NAMES) {
            if (text.find(name) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

bool ClaudeCodeMonitor::install_hooks(const fs::path& events_file, const fs::path& settings_path) {
    try {
        const HookScript script = ensure_hook_script(events_file);
        edit_settings_file(settings_path, [&script](Json& settings, bool) {
            Json* hooks = &settings["hooks"];
            if (!hooks->is_object()) {
                *hooks = Json::object();
            }
            for (const auto event : HOOK_EVENTS) {
                const std::string key(event);
                const Json* current = json::member(*hooks, key);
                Json entries =
                    current && current->is_array() ? without_ours(*current) : Json::array();
                entries.push_back(
                    hook_entry(build_hook_command(script.command_template, script.script, event)));
                (*hooks)[key] = std::move(entries);
            }
            return true;
        });
        return true;
    } catch (const SettingsNotEditable& error) {
        log::warning(std::string("Claude settings.json 解析失败，中止注入（未改动原文件）: ") +
                     error.what());
    } catch (const std::exception& error) {
        log::warning(std::string("注入 Claude Code hooks 失败: ") + error.what());
    }
    return false;
}

bool ClaudeCodeMonitor::uninstall_hooks(const fs::path& settings_path) {
    try {
        edit_settings_file(settings_path, [](Json& settings, bool existed) {
            Json* hooks = existed ? &settings["hooks"] : nullptr;
            if (!hooks || !hooks->is_object()) {
                return false;
            }
            bool removed = false;
            Json kept_hooks = Json::object();
            for (auto& [event, entries] : hooks->items()) {
                if (!entries.is_array()) {
                    kept_hooks[event] = entries;
                    continue;
                }
                Json kept = without_ours(entries);
                removed = removed || kept.size() != entries.size();
                if (!kept.empty()) {
                    kept_hooks[event] = std::move(kept);
                }
            }
            // Nothing of ours: the user's file stays byte for byte.
            if (!removed) {
                return false;
            }
            *hooks = std::move(kept_hooks);
            return true;
        });
        return true;
    } catch (const SettingsNotEditable& error) {
        if (error.not_object) {
            return true;
        }
        log::warning(std::string("移除 Claude Code hooks 失败: ") + error.what());
    } catch (const std::exception& error) {
        log::warning(std::string("移除 Claude Code hooks 失败: ") + error.what());
    }
    return false;
}

}  // namespace pet::agent_link
