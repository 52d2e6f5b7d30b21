// The memory input of one chat turn, read from a character's memory file.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QtCore/QDateTime>

#include "pet/base/json_dialect.h"
#include "pet/chat/chat_memory.h"
#include "pet/chat/memory_recall.h"

namespace pet::chat {

struct MemoryPayload {
    // The user snapshot; empty when no user entry fits.
    std::string text;
    // Every entry as `load` gives it: the recall candidates.
    std::vector<pet::json::Json> entries;
    // The memory file's path: the namespace of recall's seen sets.
    std::string session_key;
    // The store's note_recalled; empty when memory is off or holds nothing.
    std::function<void(const std::vector<std::string>& ids)> note_hits;
};

// A pure read: disabled gives an empty payload, an empty memory one with
// only the session key.
MemoryPayload memory_payload(ChatMemory& store, bool enabled, int char_limit = USER_CHAR_LIMIT);

// The snapshot, and with a user text the recall section after a blank
// line; empty parts are left out.
std::string injection_text(bool enabled, const std::filesystem::path& config_dir,
                           const std::string& instance_id, const std::string& character_id,
                           const std::string& user_text = {}, int turn_index = 2,
                           const std::set<std::string>& seen_ids = {},
                           const QDateTime& now = QDateTime::currentDateTime());

}  // namespace pet::chat
