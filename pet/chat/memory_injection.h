// The existing-memory block the extraction shows the model, so that it
// updates instead of repeating what is already stored.
#pragma once

#include <string_view>
#include <vector>

#include <QtCore/QDateTime>

#include "pet/base/json_dialect.h"

namespace pet::chat {

inline constexpr std::string_view INJECTION_HEADER =
    "【关于用户的记忆】以下是你记住的关于用户的事，回答时自然地参考这些偏好与事实；"
    "不要在回复里逐字复述这份清单。";
inline constexpr int INJECTION_CHAR_LIMIT = 1200;
inline constexpr int INJECTION_MIN_CHAR_LIMIT = 200;

// The header and one "- text" line per entry, most hit first, then most
// recently updated, while the whole fits in `char_limit` (at least 200);
// empty when no entry fits. Archived topics are left out unless asked for:
// fed back to the model they would be revived without the user's doing.
std::string render_injection(const std::vector<pet::json::Json>& entries,
                             int char_limit = INJECTION_CHAR_LIMIT, bool include_archived = false,
                             const QDateTime& now = QDateTime::currentDateTime());

}  // namespace pet::chat
