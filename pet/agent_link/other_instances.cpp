#include "pet/agent_link/other_instances.h"

#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "pet/base/data_dir.h"
#include "pet/base/json_state_files.h"

namespace pet::agent_link {
namespace fs = std::filesystem;
using json::Json;

namespace {

fs::path comparable(const fs::path& path) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

// The listing of a folder, as far as it could be read.
std::vector<fs::path> files_of(const fs::path& folder, bool (*wanted)(const std::string&)) {
    std::vector<fs::path> found;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (wanted(name)) {
            found.push_back(it->path());
        }
    }
    return found;
}

bool is_config_file(const std::string& name) {
    return name.starts_with("config") && name.ends_with(".json");
}

bool is_own_folder_config(const std::string& name) {
    return name == "config.json" || (name.starts_with("config-") && name.ends_with(".json"));
}

bool is_slot_profile(const std::string& name) {
    static const std::regex slot(R"(^config-slot-(\d+)\.json$)");
    return std::regex_match(name, slot);
}

// A value the switch reads as on: true, a non-zero number, a non-empty
// text or container.
bool switched_on(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string() || value.is_array() || value.is_object()) {
        return !value.empty();
    }
    return false;
}

}  // namespace

bool other_instances_use_agent(const fs::path& data_dir, const fs::path& own_config_file,
                               std::string_view agent_key) {
    std::vector<fs::path> candidates = files_of(data_dir, is_own_folder_config);
    std::error_code error;
    fs::directory_iterator siblings(data_dir.parent_path(), error);
    for (; !error && siblings != fs::directory_iterator(); siblings.increment(error)) {
        std::error_code kind_error;
        if (siblings->path().filename().string().starts_with(SHARED_APP_DIR_NAME) &&
            siblings->is_directory(kind_error)) {
            for (fs::path& file : files_of(siblings->path(), is_config_file)) {
                candidates.push_back(std::move(file));
            }
        }
    }

    const fs::path own_folder = comparable(data_dir);
    std::set<fs::path> seen{comparable(own_config_file)};
    for (const fs::path& candidate : candidates) {
        const fs::path path = comparable(candidate);
        if (!seen.insert(path).second) {
            continue;
        }
        if (path.parent_path() == own_folder && is_slot_profile(path.filename().string())) {
            continue;
        }
        const JsonDictRead read = read_json_object(path);
        if (!read.ok()) {
            continue;
        }
        const Json* link = json::member(*read.data, "agent_link");
        if (!link || !link->is_object()) {
            continue;
        }
        if (const Json* value = json::member(*link, agent_key); value && switched_on(*value)) {
            return true;
        }
    }
    return false;
}

}  // namespace pet::agent_link
