#include "pet/chat/memory_injection.h"

#include <algorithm>

#include "pet/chat/memory_entry_rules.h"
#include "pet/chat/memory_recall.h"

namespace pet::chat {

using pet::json::Json;

namespace {

double hits_of(const Json& entry) {
    const Json* hits = pet::json::member(entry, "hits");
    return hits != nullptr && hits->is_number() ? hits->get<double>() : 0.0;
}

}  // namespace

std::string render_injection(const std::vector<Json>& entries, int char_limit,
                             bool include_archived, const QDateTime& now) {
    std::vector<Json> shown;
    for (const Json& entry : entries) {
        if (include_archived || !is_archived(entry, now)) {
            shown.push_back(entry);
        }
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Json& a, const Json& b) {
        const double hits_a = hits_of(a);
        const double hits_b = hits_of(b);
        if (hits_a != hits_b) {
            return hits_a > hits_b;
        }
        return entry_time(a, {"updated_at"}) > entry_time(b, {"updated_at"});
    });
    return render_section(INJECTION_HEADER, shown, std::max(char_limit, INJECTION_MIN_CHAR_LIMIT));
}

}  // namespace pet::chat
