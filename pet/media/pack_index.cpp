#include "pet/media/pack_index.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

#include <QString>

#include "pet/base/json_state_files.h"
#include "pet/base/json_text.h"
#include "pet/base/text_chars.h"

namespace pet::media {
namespace fs = std::filesystem;
using json::Json;

namespace {

using pet::text::trimmed;

std::string lowered(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

template <typename Container>
std::string printed_list(const Container& items) {
    std::string out = "[";
    bool first = true;
    for (const char* item : items) {
        out += (first ? "" : ", ") + printed_text(item);
        first = false;
    }
    return out + "]";
}

// A JSON integer that fits a long long; booleans and floats are not.
std::optional<long long> as_integer(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto raw = value.get<std::uint64_t>();
        if (raw > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
            return std::nullopt;
        }
        return static_cast<long long>(raw);
    }
    if (value.is_number_integer()) {
        return value.get<long long>();
    }
    return std::nullopt;
}

long long require_integer(const Json& value, const std::string& label) {
    if (auto number = as_integer(value)) {
        return *number;
    }
    throw IndexError_(label + " 必须是整数，收到 " + printed(value));
}

std::string require_text(const Json& value, const std::string& label) {
    if (value.is_string()) {
        std::string text = trimmed(value.get<std::string>());
        if (!text.empty()) {
            return text;
        }
    }
    throw IndexError_(label + " 必须是非空字符串，收到 " + printed(value));
}

const Json& member_or_null(const Json& object, const char* key) {
    static const Json null_value;
    const auto found = object.find(key);
    return found == object.end() ? null_value : *found;
}

bool is_empty_value(const Json& value) {
    return value.is_null() ||
           ((value.is_array() || value.is_object() || value.is_string()) && value.empty()) ||
           (value.is_string() && value.get<std::string>().empty());
}

std::array<int, 2> parse_canvas(const Json& value) {
    if (value.is_array() && value.size() == 2) {
        const auto w = as_integer(value[0]);
        const auto h = as_integer(value[1]);
        if (w && h && *w > 0 && *h > 0 && *w <= std::numeric_limits<int>::max() &&
            *h <= std::numeric_limits<int>::max()) {
            return {static_cast<int>(*w), static_cast<int>(*h)};
        }
    }
    throw IndexError_("canvas 必须是两个正整数: " + printed(value));
}

double parse_fps(const Json& value) {
    if (value.is_number() && !value.is_boolean()) {
        const double fps = value.get<double>();
        if (std::isfinite(fps) && fps > 0) {
            return fps;
        }
    }
    throw IndexError_("fps 必须是有限正数: " + printed(value));
}

std::vector<std::string> parse_parts(const Json& value) {
    if (is_empty_value(value)) {
        return {DEFAULT_PARTS.begin(), DEFAULT_PARTS.end()};
    }
    if (!value.is_array()) {
        throw IndexError_("parts 必须是非空数组");
    }
    std::vector<std::string> parts;
    for (const Json& part : value) {
        parts.push_back(require_text(part, "parts[]"));
    }
    return parts;
}

bool is_hex_sha(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

ClipEntry parse_clip(const Json& clip, std::size_t i, const std::vector<std::string>& parts,
                     std::set<std::string>& seen_names) {
    const std::string at = "clips[" + std::to_string(i) + "]";
    if (!clip.is_object()) {
        throw IndexError_(at + " 必须是对象");
    }
    ClipEntry entry;
    entry.name = require_text(member_or_null(clip, "name"), at + ".name");
    if (!seen_names.insert(entry.name).second) {
        throw IndexError_("clips 名字重复: " + entry.name);
    }
    entry.category = lowered(require_text(member_or_null(clip, "category"), at + ".category"));
    entry.dir = safe_rel_dir(member_or_null(clip, "dir"), at + ".dir");
    entry.frames = require_integer(member_or_null(clip, "frames"), at + ".frames");
    if (entry.frames <= 0) {
        throw IndexError_(at + ".frames 必须 > 0: " + std::to_string(entry.frames));
    }
    if (clip.contains("key_every")) {
        entry.key_every = require_integer(clip["key_every"], at + ".key_every");
        if (entry.key_every < 1) {
            throw IndexError_(at + ".key_every 必须 >= 1: " + std::to_string(entry.key_every));
        }
    }
    entry.part = "core";
    if (clip.contains("part")) {
        entry.part = require_text(clip["part"], at + ".part");
        if (std::find(parts.begin(), parts.end(), entry.part) == parts.end()) {
            throw IndexError_(at + ".part 不在 parts 里: " + entry.part);
        }
    }
    const Json& sha = member_or_null(clip, "content_sha");
    entry.content_sha = lowered(require_text(sha, at + ".content_sha"));
    if (!is_hex_sha(entry.content_sha)) {
        throw IndexError_(at + ".content_sha 必须是 64 位十六进制: " + printed(sha));
    }
    const Json& bytes = member_or_null(clip, "bytes");
    entry.bytes = bytes.is_null() ? 0 : require_integer(bytes, at + ".bytes");
    return entry;
}

}  // namespace

std::string safe_rel_dir(const Json& value, const std::string& field_label) {
    std::string text = require_text(value, field_label);
    std::replace(text.begin(), text.end(), '\\', '/');
    const bool drive = text.size() >= 2 && text[1] == ':' &&
                       ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    if (text.front() == '/' || drive) {
        throw IndexError_(field_label + " 不能是绝对路径: " + text);
    }
    std::vector<std::string> parts;
    std::stringstream pieces(text);
    for (std::string part; std::getline(pieces, part, '/');) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            throw IndexError_(field_label + " 不能包含 '..': " + text);
        }
        parts.push_back(part);
    }
    if (parts.empty()) {
        throw IndexError_(field_label + " 为空: " + text);
    }
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : "/") + part;
    }
    return joined;
}

CharacterIndex parse_index(const Json& document) {
    if (!document.is_object()) {
        throw IndexError_("character.json 顶层必须是对象");
    }
    CharacterIndex index;
    const Json& schema = member_or_null(document, "schema");
    const long long schema_value = require_integer(schema, "schema");
    if (schema_value != SCHEMA) {
        throw IndexError_("不支持的索引 schema: " + std::to_string(schema_value) + "（本版支持 " +
                          std::to_string(SCHEMA) + "）");
    }
    index.schema = SCHEMA;
    index.canvas = parse_canvas(member_or_null(document, "canvas"));
    index.fps = parse_fps(member_or_null(document, "fps"));

    index.format = require_text(member_or_null(document, "format"), "format");
    if (std::find(SUPPORTED_FORMATS.begin(), SUPPORTED_FORMATS.end(), index.format) ==
        SUPPORTED_FORMATS.end()) {
        throw IndexError_("不支持的存储格式: " + printed_text(index.format) + "（支持 " +
                          printed_list(SUPPORTED_FORMATS) + "）");
    }
    index.pipeline = require_text(member_or_null(document, "pipeline"), "pipeline");
    if (std::find(SUPPORTED_PIPELINES.begin(), SUPPORTED_PIPELINES.end(), index.pipeline) ==
        SUPPORTED_PIPELINES.end()) {
        throw IndexError_("不支持的处理链: " + printed_text(index.pipeline) + "（支持 " +
                          printed_list(SUPPORTED_PIPELINES) + "）");
    }
    index.parts = parse_parts(member_or_null(document, "parts"));

    const Json& clips = member_or_null(document, "clips");
    if (!clips.is_array() || clips.empty()) {
        throw IndexError_("clips 必须是非空数组");
    }
    std::set<std::string> seen_names;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        index.clips.push_back(parse_clip(clips[i], i, index.parts, seen_names));
    }
    index.id = require_text(member_or_null(document, "id"), "id");
    index.name = document.contains("name") ? require_text(document["name"], "name") : index.id;
    return index;
}

std::optional<CharacterIndex> load_index(const fs::path& directory) {
    const fs::path path = directory / INDEX_NAME;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return std::nullopt;
    }
    const JsonDictRead read = read_json_object(path);
    switch (read.status) {
        case JsonReadStatus::Missing:
        case JsonReadStatus::Unreadable:
            throw IndexError_("character.json 读不开: " + read.error);
        case JsonReadStatus::Corrupt:
            throw IndexError_("character.json 不是合法 JSON: " + read.error);
        case JsonReadStatus::Ok:
        case JsonReadStatus::NotObject:  // refused by the parse with its message
            break;
    }
    return parse_index(*read.data);
}

std::map<std::string, ClipEntry> CharacterIndex::by_name() const {
    std::map<std::string, ClipEntry> map;
    for (const ClipEntry& clip : clips) {
        map.emplace(clip.name, clip);
    }
    return map;
}

std::vector<std::pair<std::string, std::vector<std::string>>> CharacterIndex::categories() const {
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const ClipEntry& clip : clips) {
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& group) { return group.first == clip.category; });
        if (found == groups.end()) {
            groups.push_back({clip.category, {}});
            found = std::prev(groups.end());
        }
        found->second.push_back(clip.name);
    }
    return groups;
}

}  // namespace pet::media
