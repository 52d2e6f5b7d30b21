#include "pet/agent_link/writer_ownership.h"

#include <algorithm>
#include <cstring>

#include "pet/agent_link/compact_json.h"
#include "pet/base/logging.h"
#include "pet/base/text_chars.h"

namespace pet::agent_link {

std::optional<std::string> record_owner(const json::Json& record,
                                        const std::optional<ReadCursor>& cursor) {
    if (const json::Json* inst = json::member(record, "inst")) {
        const std::string value = text::trimmed(field_text(*inst));
        if (!value.empty()) {
            return "inst:" + value;
        }
    }
    if (cursor) {
        return "file:" + cursor->path + ":(" + std::to_string(cursor->identity.device) + ", " +
               std::to_string(cursor->identity.inode) + ")";
    }
    return std::nullopt;
}

std::vector<std::string> evict_inactive_owner_files(OwnerFiles& owner_files,
                                                    const std::set<std::string>& active,
                                                    std::size_t max_entries) {
    std::vector<std::string> evicted;
    for (auto it = owner_files.begin();
         owner_files.size() > max_entries && it != owner_files.end();) {
        if (active.contains(it->first)) {
            ++it;
            continue;
        }
        evicted.push_back(it->first);
        it = owner_files.erase(it);
    }
    return evicted;
}

platform::Liveness bridge_writer_alive(long long pid) {
    int error = 0;
    const platform::Liveness verdict = platform::process_liveness(pid, &error);
    if (verdict == platform::Liveness::Unknown && pid > 0) {
        log::debug("桥文件写者探活不可判定 pid=" + std::to_string(pid) +
                   " errno=" + std::to_string(error));
    }
    return verdict;
}

}  // namespace pet::agent_link
