// The proactive watcher's plain rules: which window it may look at, what the
// user seems to be doing there, and what it writes beside a comment. No
// state, no desktop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::proactive {

// Shell-style wildcards (*, ?, [set], [!set]) over the whole text, code
// point by code point; a backslash is an ordinary character.
bool wildcard_match(const std::string& pattern, const std::string& text);

// True when a rule matches, ignoring case: "title:<pattern>" against the
// title only, any other rule against the process name only (titles may
// name documents, so they are matched only when a rule asks for it).
bool match_process_whitelist(const std::vector<std::string>& rules, const std::string& process,
                             const std::string& title);

// One of "桌面上", "写代码", "看视频", "办公或看文档", "打游戏", "上网",
// "在电脑前".
std::string classify_activity(const std::string& process, const std::string& title);

// The change since the last comment, when the remembered activity differs.
std::optional<std::string> build_memory_context(const std::optional<json::Json>& last_entry,
                                                const std::string& activity);

// What stands for the user's side of a comment in the chat session: the
// process and the activity, never the title.
std::string build_sync_marker(const std::string& process, const std::string& activity);

bool dwell_satisfied(double entered, double now, double dwell_seconds);
bool idle_satisfied(double idle_seconds, double min_idle_seconds);
bool should_watch(bool visible, bool interacting, bool mouse_through,
                  bool allow_when_mouse_through);

// 4 s plus 150 ms a character, within 6..20 s.
int bubble_duration_ms(const std::string& reply);

}  // namespace pet::proactive
