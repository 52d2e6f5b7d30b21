#include "pet/profiles/slot_generations.h"

#include <algorithm>

#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "pet/profiles/slot_identity.h"

namespace pet {
namespace fs = std::filesystem;
using json::Json;

namespace {

// A plain JSON integer within 0..128 (booleans and fractions are not).
std::optional<int> slot_entry(const Json& value) {
    if (!value.is_number_integer()) {
        return std::nullopt;
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number <= std::uint64_t(SLOT_MAX) ? std::optional<int>(int(number)) : std::nullopt;
    }
    const auto number = value.get<std::int64_t>();
    return number >= SLOT_MIN && number <= SLOT_MAX ? std::optional<int>(int(number))
                                                    : std::nullopt;
}

std::optional<std::vector<int>> pending_list(const Json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<int> listed;
    for (const Json& entry : value) {
        const auto slot = slot_entry(entry);
        if (!slot) {
            return std::nullopt;
        }
        listed.push_back(*slot);
    }
    return listed;
}

GenerationsTable corrupt() {
    return GenerationsTable{GenerationsState::Corrupt, {}, {}};
}

}  // namespace

fs::path generation_path(const fs::path& dir) {
    return dir / GENERATION_FILENAME;
}

std::int64_t GenerationsTable::generation_of(int slot) const {
    const auto found = generations.find(slot);
    return found == generations.end() ? 0 : found->second;
}

GenerationsTable read_generations_strict(const fs::path& dir) {
    const JsonDictRead read = read_json_dict(generation_path(dir));
    if (read.status == JsonReadStatus::Missing) {
        return GenerationsTable{GenerationsState::Missing, {}, {}};
    }
    if (!read.ok()) {
        return corrupt();
    }
    const Json& document = *read.data;
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer() ||
        *version != GENERATION_FILE_VERSION) {
        log::warning(
            "overlay: 代次表版本不匹配 (" +
            (version == document.end() ? std::string("None") : json::dump_compact(*version)) +
            ")，整表判为不可信");
        return corrupt();
    }
    GenerationsTable table{GenerationsState::Ok, {}, {}};
    if (const auto pending = document.find("pending_resets"); pending != document.end()) {
        table.pending_resets = pending_list(*pending);
        if (!table.pending_resets) {
            return corrupt();
        }
    }
    const auto generations = document.find("generations");
    if (generations == document.end() || !generations->is_object()) {
        log::warning("overlay: 代次表 generations 不是对象，整表判为不可信");
        return corrupt();
    }
    for (const auto& [key, value] : generations->items()) {
        const bool canonical = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
            return c >= '0' && c <= '9';
        }) && (key.size() == 1 || key.front() != '0');
        if (!canonical) {
            log::warning("overlay: 代次表 slot 键不规范 ('" + key + "')，整表判为不可信");
            return corrupt();
        }
        const auto slot = parse_slot_text(key);
        if (!slot) {
            log::warning("overlay: 代次表 slot 键越界 ('" + key + "')，整表判为不可信");
            return corrupt();
        }
        const bool valid = value.is_number_unsigned() ||
                           (value.is_number_integer() && value.get<std::int64_t>() >= 0);
        if (!valid ||
            (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))) {
            log::warning("overlay: 代次表代次非法 ('" + key + "'=" + json::dump_compact(value) +
                         ")，整表判为不可信");
            return corrupt();
        }
        table.generations[*slot] = value.get<std::int64_t>();
    }
    return table;
}

bool slot_reset_pending(const fs::path& dir, int slot) {
    const JsonDictRead read = read_json_dict(generation_path(dir));
    if (!read.ok()) {
        return false;
    }
    const auto pending = read.data->find("pending_resets");
    if (pending == read.data->end()) {
        return false;
    }
    const auto listed = pending_list(*pending);
    if (!listed) {
        return true;
    }
    return std::find(listed->begin(), listed->end(), slot) != listed->end();
}

void write_generations(const fs::path& dir, const std::map<int, std::int64_t>& generations,
                       const std::optional<std::vector<int>>& pending_resets) {
    Json table = Json::object();
    for (const auto& [slot, generation] : generations) {  // std::map: ascending slots
        table[std::to_string(slot)] = generation;
    }
    Json document = {{"version", GENERATION_FILE_VERSION}, {"generations", std::move(table)}};
    if (pending_resets) {
        document["pending_resets"] = *pending_resets;
    }
    atomic_write_json(generation_path(dir), document);
}

}  // namespace pet
