#include "pet/chat/memory_limits.h"

#include <limits>

#include <QtCore/QString>

#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"
#include "pet/chat/memory_entry_rules.h"

namespace pet::chat {

namespace {

using pet::json::Json;

qsizetype text_chars(const Json& entry) {
    const Json* text = pet::json::member(entry, "text");
    return text ? text::char_count(QString::fromStdString(json_as_text(*text))) : 0;
}

double hits_of(const Json& entry) {
    const Json* hits = pet::json::member(entry, "hits");
    return hits && hits->is_number() ? hits->get<double>() : 0.0;
}

double created_of(const Json& entry) {
    const Json* created = pet::json::member(entry, "created_at");
    if (created && created->is_string()) {
        if (const auto seconds = parse_iso_seconds(created->get<std::string>())) {
            return *seconds;
        }
    }
    return -std::numeric_limits<double>::infinity();
}

}  // namespace

void enforce_limits(std::vector<Json>& entries, std::vector<bool>& protect, int max_entries,
                    int max_total_chars) {
    protect.resize(entries.size(), false);
    qsizetype total = 0;
    for (const Json& entry : entries) {
        total += text_chars(entry);
    }
    while (static_cast<int>(entries.size()) > max_entries || total > max_total_chars) {
        std::size_t victim = entries.size();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (protect[i]) {
                continue;
            }
            if (victim == entries.size() || hits_of(entries[i]) < hits_of(entries[victim]) ||
                (hits_of(entries[i]) == hits_of(entries[victim]) &&
                 created_of(entries[i]) < created_of(entries[victim]))) {
                victim = i;
            }
        }
        if (victim == entries.size()) {
            return;
        }
        total -= text_chars(entries[victim]);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(victim));
        protect.erase(protect.begin() + static_cast<std::ptrdiff_t>(victim));
    }
}

}  // namespace pet::chat
