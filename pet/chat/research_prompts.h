// The fixed texts of the web research loop: the tool declarations offered to
// the planner, the planner's system prompt and the block that carries the
// gathered notes into the answer request.
#pragma once

#include <string>

#include <QtCore/QDateTime>

#include "pet/base/json_dialect.h"

namespace pet::chat {

// "web_search", then "fetch_url" only when pages may be read, in the
// Chat Completions "tools" form.
pet::json::Json web_tools(bool fetch_pages);

// "2026-12-17 星期四 14:05" for that local moment.
std::string today_text(const QDateTime& local_now);
// The same for the moment of the call.
std::string today_text();

std::string planner_prompt(const std::string& today);
std::string context_prompt(const std::string& today, const std::string& notes);

}  // namespace pet::chat
