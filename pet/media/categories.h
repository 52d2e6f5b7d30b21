// How the animations of a character fall into the pools the behaviour
// draws from: idle, turn, move, click, drag and the acts.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pet/base/json_dialect.h"

namespace pet::media {

struct Categories {
    std::optional<std::string> idle;  // first of idles
    std::optional<std::string> turn;  // first of turns
    std::vector<std::string> idles;
    std::vector<std::string> turns;
    std::vector<std::string> moves;
    std::vector<std::string> clicks;
    std::optional<std::string> drag;
    std::vector<std::string> acts;
};

// Folder → names, folders in the order the library found them.
using FolderFiles = std::vector<std::pair<std::string, std::vector<std::string>>>;
// Name → folder ("" for files directly in the asset directory).
using FolderMap = std::map<std::string, std::string>;

// Sorts `names` into pools: the folder layout first, then the manifest's
// hints, then the built-in names and keywords. Moves made "in place"
// ("原地") become acts. Lists keep the order in which names were passed.
Categories build_categories(const std::vector<std::string>& names,
                            const std::optional<json::Json>& manifest = std::nullopt,
                            const std::optional<FolderMap>& folder_map = std::nullopt,
                            const std::optional<FolderFiles>& folder_files = std::nullopt);

}  // namespace pet::media
