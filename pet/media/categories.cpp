#include "pet/media/categories.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include <QString>

#include "pet/media/catalogue.h"

namespace pet::media {
namespace {

using Names = std::vector<std::string>;

const Names IDLE_KEYWORDS = {"待机", "idle", "呼吸"};
const Names TURN_KEYWORDS = {"转向", "转身", "东张西望", "turn", "回头", "转"};
const Names DRAG_KEYWORDS = {"拖拽", "拖", "悬空", "drag", "抓"};
const Names MOVE_KEYWORDS = {"走", "跑", "移动", "move", "walk", "run", "踏步", "奔跑"};
const Names CLICK_KEYWORDS = {"点击", "回应", "click", "response"};

const std::set<std::string> CORE_FOLDERS = {"idle", "turn", "move", "click", "drag"};

bool matches(const std::string& name, const Names& keywords) {
    const QString lowered = QString::fromStdString(name).toLower();
    return std::any_of(keywords.begin(), keywords.end(), [&](const std::string& keyword) {
        return lowered.contains(QString::fromStdString(keyword).toLower());
    });
}

bool contains(const Names& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

void add_unique(Names& list, const std::string& name) {
    if (!contains(list, name)) {
        list.push_back(name);
    }
}

Names matching(const Names& names, const Names& keywords) {
    Names found;
    for (const std::string& name : names) {
        if (matches(name, keywords)) {
            found.push_back(name);
        }
    }
    return found;
}

std::optional<std::string> first_matching(const Names& names, const Names& keywords) {
    const Names found = matching(names, keywords);
    return found.empty() ? std::nullopt : std::optional(found.front());
}

// A manifest value names an animation by its file stem or by itself.
std::optional<std::string> resolve_hint(const json::Json& value, const Names& names) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string text = value.get<std::string>();
    std::string normalised = text;
    std::replace(normalised.begin(), normalised.end(), '\\', '/');
    const std::string stem = std::filesystem::path(normalised).stem().string();
    if (contains(names, stem)) {
        return stem;
    }
    if (contains(names, text)) {
        return text;
    }
    return std::nullopt;
}

Names resolve_hint_list(const json::Json& manifest, const char* field, const Names& names) {
    Names resolved;
    const auto found = manifest.find(field);
    if (found == manifest.end()) {
        return resolved;
    }
    const json::Json values = found->is_string() ? json::Json::array({*found}) : *found;
    if (!values.is_array()) {
        return resolved;
    }
    for (const json::Json& value : values) {
        if (auto name = resolve_hint(value, names)) {
            add_unique(resolved, *name);
        }
    }
    return resolved;
}

Names folder_names(const FolderFiles& grouping, const std::string& folder) {
    for (const auto& [name, files] : grouping) {
        if (name == folder) {
            return files;
        }
    }
    return {};
}

FolderFiles group_by_folder(const Names& names, const FolderMap& folder_map) {
    FolderFiles grouping;
    for (const std::string& name : names) {
        const auto found = folder_map.find(name);
        const std::string folder = found == folder_map.end() ? "" : found->second;
        auto group = std::find_if(grouping.begin(), grouping.end(),
                                  [&](const auto& entry) { return entry.first == folder; });
        if (group == grouping.end()) {
            grouping.push_back({folder, {}});
            group = std::prev(grouping.end());
        }
        group->second.push_back(name);
    }
    return grouping;
}

void pools_from_folders(const FolderFiles& grouping, Categories& c) {
    c.idles = folder_names(grouping, "idle");
    c.turns = folder_names(grouping, "turn");
    const Names idle_turn = folder_names(grouping, std::string(FOLDER_IDLE_TURN));
    if (c.idles.empty() && !idle_turn.empty()) {
        for (const std::string& name : idle_turn) {
            if (name == IDLE || matches(name, IDLE_KEYWORDS)) {
                c.idles.push_back(name);
            }
        }
        if (c.idles.empty()) {
            c.idles.push_back(idle_turn.front());
        }
    }
    if (c.turns.empty() && !idle_turn.empty()) {
        for (const std::string& name : idle_turn) {
            if (name == TURN || matches(name, TURN_KEYWORDS)) {
                c.turns.push_back(name);
            }
        }
        if (c.turns.empty() && !c.idles.empty() && idle_turn.size() > 1) {
            for (const std::string& name : idle_turn) {
                if (name != c.idles.front()) {
                    c.turns.push_back(name);
                    break;
                }
            }
        }
    }
    c.moves = folder_names(grouping, "move");
    c.clicks = folder_names(grouping, "click");
    const Names drags = folder_names(grouping, "drag");
    if (!drags.empty()) {
        c.drag = drags.front();
    }
}

void pools_from_manifest(const json::Json& manifest, const Names& names, Categories& c) {
    if (c.idles.empty()) {
        c.idles = resolve_hint_list(manifest, "idle", names);
    }
    if (c.turns.empty()) {
        c.turns = resolve_hint_list(manifest, "turn", names);
    }
    if (c.moves.empty()) {
        c.moves = resolve_hint_list(manifest, "moves", names);
    }
    if (c.clicks.empty()) {
        c.clicks = resolve_hint_list(manifest, "clicks", names);
    }
    if (!c.drag) {
        const Names drags = resolve_hint_list(manifest, "drag", names);
        if (!drags.empty()) {
            c.drag = drags.front();
        }
    }
}

template <typename Pool>
Names present_in_order(const Pool& pool, const Names& names) {
    Names present;
    for (std::string_view name : pool) {
        if (contains(names, std::string(name))) {
            present.emplace_back(name);
        }
    }
    return present;
}

void pools_from_builtin(const Names& names, Categories& c) {
    const auto single = [&](std::string_view builtin, const Names& keywords) {
        if (contains(names, std::string(builtin))) {
            return std::optional<std::string>(builtin);
        }
        return first_matching(names, keywords);
    };
    if (c.idles.empty()) {
        if (auto idle = single(IDLE, IDLE_KEYWORDS)) {
            c.idles = {*idle};
        }
    }
    if (c.turns.empty()) {
        if (auto turn = single(TURN, TURN_KEYWORDS)) {
            c.turns = {*turn};
        }
    }
    if (!c.drag) {
        c.drag = single(DRAG, DRAG_KEYWORDS);
    }
    if (c.moves.empty()) {
        c.moves = present_in_order(MOVES, names);
        if (c.moves.empty()) {
            c.moves = matching(names, MOVE_KEYWORDS);
        }
    }
    if (c.clicks.empty()) {
        c.clicks = present_in_order(CLICKS, names);
        if (c.clicks.empty()) {
            c.clicks = matching(names, CLICK_KEYWORDS);
        }
    }
}

}  // namespace

Categories build_categories(const Names& input, const std::optional<json::Json>& manifest,
                            const std::optional<FolderMap>& folder_map,
                            const std::optional<FolderFiles>& folder_files) {
    Categories c;
    Names names;
    for (const std::string& name : input) {
        add_unique(names, name);
    }
    if (names.empty()) {
        return c;
    }
    if (folder_files) {
        pools_from_folders(*folder_files, c);
    } else if (folder_map && !folder_map->empty()) {
        pools_from_folders(group_by_folder(names, *folder_map), c);
    }
    if (manifest && manifest->is_object() && !manifest->empty()) {
        pools_from_manifest(*manifest, names, c);
    }
    pools_from_builtin(names, c);
    if (c.idles.empty()) {
        c.idles = {names.front()};
    }

    Names in_place;
    Names walking;
    for (const std::string& move : c.moves) {
        (move.find("原地") != std::string::npos ? in_place : walking).push_back(move);
    }
    c.moves = walking;

    if (folder_files) {
        for (const auto& [folder, files] : *folder_files) {
            if (folder == FOLDER_RANDOM || !CORE_FOLDERS.count(folder)) {
                for (const std::string& name : files) {
                    add_unique(c.acts, name);
                }
            }
        }
    } else {
        for (const std::string& name : names) {
            if (!contains(c.idles, name) && !contains(c.turns, name) && !contains(c.moves, name) &&
                !contains(c.clicks, name) && c.drag != name) {
                c.acts.push_back(name);
            }
        }
    }
    for (const std::string& name : in_place) {
        add_unique(c.acts, name);
    }
    if (!c.idles.empty()) {
        c.idle = c.idles.front();
    }
    if (!c.turns.empty()) {
        c.turn = c.turns.front();
    }
    return c;
}

}  // namespace pet::media
