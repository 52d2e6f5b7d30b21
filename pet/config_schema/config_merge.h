// The pure pieces of a configuration save: the three-way merge that lets
// two processes save one file without losing each other's changes, the
// redaction that keeps plaintext keys out of every file, and the pruning
// that stops the cleaning pass from re-adding members the user deleted.
#pragma once

#include "pet/base/json_dialect.h"

namespace pet::config {

using pet::json::Json;

// Deep equality in which the member order of objects does not count (the
// cleaning pass may rebuild a group in its default order without changing
// it). Numbers compare by value, so 1 equals 1.0.
bool same_json(const Json& a, const Json& b);

// Three-way merge of objects: baseline B (what this store last read or
// wrote), local L (memory now) and disk D (the file now). Starts from D;
// for each key of B or L: absent from L removes it (a deletion made here
// wins); equal in B and L keeps D's state (another writer's change or
// deletion stays); an object in L over an object or nothing in B merges
// member by member; anything else is L's value whole (lists and scalars
// are one value, so the later save wins); an object D lacks is L's value
// whole. Keys only D knows are kept.
// Arguments that are not objects count as empty objects.
Json three_way_merge(const Json& baseline, const Json& local, const Json& disk);

// A copy without the plaintext keys: `api_key` and `vision_api_key` of every
// provider object in `chat.providers`, and `chat.web_search.api_key`.
Json redact_secrets(const Json& data);
void redact_secrets_in_place(Json& data);

// After a cleaning pass over `data`: removes every top-level key that
// `held` lacks, and, inside objects present at the same path in
// `baseline`, `held` and `data`, every member that `held` lacks, at every
// depth. So the pass completes values that were set but adds nothing that
// was absent before, and a member deleted earlier stays deleted.
void drop_members_not_held(Json& data, const Json& held, const Json& baseline);

}  // namespace pet::config
