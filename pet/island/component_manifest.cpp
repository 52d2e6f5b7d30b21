// Checking one component manifest: the first failure refuses the component
// with a reason the settings page can show.
#include <set>
#include <sstream>

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

#include "pet/base/json_dialect.h"
#include "pet/base/json_state_files.h"
#include "pet/base/text_chars.h"
#include "pet/island/island_components.h"
#include "pet/island/segment_fields.h"

namespace pet::island {

namespace {

namespace fs = std::filesystem;
using pet::json::Json;

const std::set<std::string>& manifest_keys() {
    static const std::set<std::string> keys = {"id",        "label",  "max_text", "unit",
                                               "unit_full", "source", "detail",   "thresholds",
                                               "provider",  "read",   "format"};
    return keys;
}

using pet::json::member;

using pet::text::trimmed;

// A provider path must stay inside its component folder.
bool is_contained_relative_path(const std::string& path) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (path.empty() || path.front() == '/' || path.front() == '\\' ||
        drive.match(QString::fromStdString(path)).hasMatch() || fs::path(path).is_absolute()) {
        return false;
    }
    std::string segment;
    std::istringstream parts(path);
    while (std::getline(parts, segment, '/')) {
        std::istringstream pieces(segment);
        std::string piece;
        while (std::getline(pieces, piece, '\\')) {
            if (piece == "..") {
                return false;
            }
        }
    }
    return true;
}

std::string normal_provider_path(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    std::string normal = fs::path(path).lexically_normal().generic_string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

ManifestCheck refuse(const fs::path& manifest_path, std::string reason) {
    return ManifestCheck{std::nullopt,
                         RejectedComponent{manifest_path.string(), std::move(reason)}};
}

}  // namespace

std::string ComponentDeclaration::missing_reason() const {
    return "组件暂缺：找不到 provider 文件 " +
           (provider.empty() ? std::string("(未声明)") : provider);
}

ManifestCheck check_manifest(const fs::path& manifest_path) {
    const JsonDictRead read = read_json_object(manifest_path);
    switch (read.status) {
        case JsonReadStatus::Missing:
        case JsonReadStatus::Unreadable:
            return refuse(manifest_path, "清单读不出来：OSError: " + read.error);
        case JsonReadStatus::Corrupt:
            return refuse(manifest_path, "清单不是合法 JSON：SyntaxError: " + read.error);
        case JsonReadStatus::NotObject:
            return refuse(manifest_path,
                          "清单必须是 JSON 对象，收到 " + json_type_name(*read.data));
        case JsonReadStatus::Ok:
            break;
    }
    const Json& manifest = *read.data;
    std::set<std::string> unknown;  // code-point order is UTF-8 byte order
    for (const auto& [key, value] : manifest.items()) {
        if (manifest_keys().count(key) == 0) {
            unknown.insert(key);
        }
    }
    if (!unknown.empty()) {
        std::string list;
        for (const std::string& key : unknown) {
            list += (list.empty() ? "" : ", ") + single_quoted(key);
        }
        return refuse(manifest_path, "清单有未知字段（拼错字段名不许静默丢弃）：[" + list + "]");
    }

    const Json* provider_value = member(manifest, "provider");
    if (provider_value == nullptr || !provider_value->is_string() ||
        trimmed(provider_value->get<std::string>()).empty()) {
        return refuse(manifest_path, "缺少 provider（组件目录内的相对文件名）");
    }
    const std::string provider = trimmed(provider_value->get<std::string>());
    if (!is_contained_relative_path(provider)) {
        return refuse(manifest_path, "provider 必须是组件目录内的相对路径：" +
                                         single_quoted(provider_value->get<std::string>()));
    }

    std::string entries[2] = {"read", "format_value"};
    const char* entry_keys[2] = {"read", "format"};
    for (int i = 0; i < 2; ++i) {
        const Json* value = member(manifest, entry_keys[i]);
        if (value == nullptr) {
            continue;
        }
        const std::string name = value->is_string() ? trimmed(value->get<std::string>()) : "";
        if (name.empty()) {
            return refuse(manifest_path,
                          std::string(entry_keys[i]) + " 必须是非空字符串（provider 里的属性名）");
        }
        entries[i] = name;
    }

    SegmentFieldInput input;
    input.id = member(manifest, "id");
    input.max_text = member(manifest, "max_text");
    input.label = member(manifest, "label");
    input.unit = member(manifest, "unit");
    input.unit_full = member(manifest, "unit_full");
    input.source = member(manifest, "source");
    input.detail = member(manifest, "detail");
    input.thresholds = member(manifest, "thresholds");
    auto checked = check_segment_fields(input);
    if (auto* message = std::get_if<std::string>(&checked)) {
        return refuse(manifest_path, "声明非法：" + *message);
    }
    SegmentFields& fields = std::get<SegmentFields>(checked);

    ComponentDeclaration declaration;
    declaration.segment_id = std::move(fields.id);
    declaration.label = std::move(fields.label);
    declaration.max_text = std::move(fields.max_text);
    declaration.unit = std::move(fields.unit);
    declaration.unit_full = std::move(fields.unit_full);
    declaration.source = std::move(fields.source);
    declaration.detail = std::move(fields.detail);
    declaration.thresholds = fields.thresholds;
    declaration.provider = normal_provider_path(provider);
    declaration.read_entry = entries[0];
    declaration.format_entry = entries[1];
    declaration.directory = manifest_path.parent_path();
    declaration.provider_present = is_file(declaration.provider_path());
    return ManifestCheck{std::move(declaration), std::nullopt};
}

}  // namespace pet::island
