#include "pet/profiles/reset_generations.h"

#include <stdexcept>

#include <QtCore/QUuid>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"

namespace pet {
namespace fs = std::filesystem;
using json::Json;

namespace {

[[noreturn]] void refuse(const std::string& what, const fs::path& path) {
    throw JsonStateError(what + path.string());
}

// A version 1 entry: text, or a non-negative integer, read as its text.
std::optional<std::string> legacy_token(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<std::uint64_t>());
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return std::to_string(value.get<std::int64_t>());
    }
    return std::nullopt;
}

bool is_entry(const Json& value) {
    if (!value.is_object() || value.size() != 2) {
        return false;
    }
    const auto token = value.find("token");
    const auto pending = value.find("pending");
    return token != value.end() && token->is_string() && !token->get<std::string>().empty() &&
           pending != value.end() && pending->is_boolean();
}

void write_entries(const fs::path& dir, const Json& entries) {
    atomic_write_json(reset_generations_path(dir),
                      Json{{"version", RESET_GENERATIONS_VERSION}, {"generations", entries}});
}

}  // namespace

fs::path reset_generations_path(const fs::path& dir) {
    return dir / RESET_GENERATIONS_FILENAME;
}

bool is_reset_file_name(std::string_view name) {
    return name.starts_with("config") && name.ends_with(".json") &&
           name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

Json read_reset_generations(const fs::path& dir) {
    const fs::path path = reset_generations_path(dir);
    const JsonDictRead read = read_json_dict(path);
    if (read.status == JsonReadStatus::Missing) {
        return Json::object();
    }
    if (!read.ok()) {
        refuse("配置 reset 代次不可信: ", path);
    }
    const auto version = read.data->find("version");
    const auto generations = read.data->find("generations");
    if (version == read.data->end() || !version->is_number_integer() ||
        (*version != 1 && *version != 2) || generations == read.data->end() ||
        !generations->is_object()) {
        refuse("配置 reset 代次不可信: ", path);
    }
    const bool legacy = *version == 1;
    Json entries = Json::object();
    for (const auto& [name, value] : generations->items()) {
        if (!is_reset_file_name(name)) {
            refuse("配置 reset 文件名不可信: ", path);
        }
        if (legacy) {
            const auto token = legacy_token(value);
            if (!token) {
                refuse("配置 reset 旧代次不可信: ", path);
            }
            entries[name] = Json{{"token", *token}, {"pending", false}};
        } else {
            if (!is_entry(value)) {
                refuse("配置 reset 状态不可信: ", path);
            }
            entries[name] = Json{{"token", value.at("token")}, {"pending", value.at("pending")}};
        }
    }
    return entries;
}

ResetEntry read_reset_entry(const fs::path& dir, const std::string& file_name) {
    const Json entries = read_reset_generations(dir);
    const auto found = entries.find(file_name);
    if (found == entries.end()) {
        return {};
    }
    return ResetEntry{found->at("token").get<std::string>(), found->at("pending").get<bool>()};
}

std::string reset_token_for(const fs::path& dir, const std::string& file_name) {
    const ResetEntry entry = read_reset_entry(dir, file_name);
    if (entry.pending) {
        throw JsonStateError("配置 reset 尚未完成，拒绝普通读取/保存");
    }
    return entry.token;
}

std::string begin_reset_generation(const fs::path& dir, const std::string& file_name) {
    if (!is_reset_file_name(file_name)) {
        // An entry of that name would make the whole file untrusted.
        throw std::invalid_argument("reset 代次的文件名不合法: " + file_name);
    }
    config_write_lock lock(dir);
    Json entries = read_reset_generations(dir);
    const std::string token = QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
    entries[file_name] = Json{{"token", token}, {"pending", true}};
    write_entries(dir, entries);
    return token;
}

void finish_reset_generation(const fs::path& dir, const std::string& file_name,
                             const std::string& token) {
    config_write_lock lock(dir);
    Json entries = read_reset_generations(dir);
    entries[file_name] = Json{{"token", token}, {"pending", false}};
    write_entries(dir, entries);
}

}  // namespace pet
