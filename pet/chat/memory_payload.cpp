#include "pet/chat/memory_payload.h"

namespace pet::chat {

MemoryPayload memory_payload(ChatMemory& store, bool enabled, int char_limit) {
    MemoryPayload payload;
    if (!enabled) {
        return payload;
    }
    payload.session_key = store.path().string();
    payload.entries = store.load();
    if (payload.entries.empty()) {
        return payload;
    }
    payload.text = render_user_snapshot(payload.entries, store.now(), char_limit);
    // The hit writer outlives any one store object; a copy keeps the
    // callback valid after `store` is gone.
    payload.note_hits = [memory = ChatMemory(store.path(), store.options())](
                            const std::vector<std::string>& ids) mutable {
        memory.note_recalled(ids);
    };
    return payload;
}

std::string injection_text(bool enabled, const std::filesystem::path& config_dir,
                           const std::string& instance_id, const std::string& character_id,
                           const std::string& user_text, int turn_index,
                           const std::set<std::string>& seen_ids, const QDateTime& now) {
    if (!enabled) {
        return {};
    }
    ChatMemory store(memory_path(config_dir, instance_id, character_id));
    const std::vector<pet::json::Json> entries = store.load();
    const std::string snapshot = render_user_snapshot(entries, now);
    if (user_text.empty()) {
        return snapshot;
    }
    const std::string recalled = recall(entries, user_text, seen_ids, now, turn_index).text;
    if (snapshot.empty() || recalled.empty()) {
        return snapshot + recalled;
    }
    return snapshot + "\n\n" + recalled;
}

}  // namespace pet::chat
