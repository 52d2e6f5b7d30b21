// Which writer a record came from, whether that writer still runs, and the
// bounded table of the files writers last wrote.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pet/agent_link/line_tailer.h"
#include "pet/base/json_dialect.h"
#include "pet/platform/process_liveness.h"

namespace pet::agent_link {

// "inst:" and the record's trimmed `inst` (the bridge's boot identity);
// else, with a cursor, "file:" with the cursor's path and file identity;
// else nothing.
std::optional<std::string> record_owner(const json::Json& record,
                                        const std::optional<ReadCursor>& cursor = std::nullopt);

// Owner to the file it wrote last, least recently written first.
using OwnerFiles = std::vector<std::pair<std::string, std::string>>;

// Removes inactive owners, oldest first, until at most `max_entries` are
// left; an active owner is never removed, so the table may stay above the
// bound. Returns the removed owners.
std::vector<std::string> evict_inactive_owner_files(OwnerFiles& owner_files,
                                                    const std::set<std::string>& active,
                                                    std::size_t max_entries);

// Whether the writer of a bridge file still runs. Only Dead is proof: a
// process we may not signal is not taken for gone.
platform::Liveness bridge_writer_alive(long long pid);

}  // namespace pet::agent_link
