#include "pet/media/media_sidecars.h"

#include <cmath>
#include <optional>

#include "pet/base/json_state_files.h"
#include "pet/base/json_text.h"

namespace fs = std::filesystem;

namespace pet::media {

namespace {

// Far above any real sidecar; a larger file is not ours.
constexpr std::size_t SIDECAR_CAP_BYTES = 4u * 1024 * 1024;

std::optional<json::Json> read_object(const fs::path& path) {
    JsonDictRead read = read_json_object(path, SIDECAR_CAP_BYTES);
    if (!read.ok())
        return std::nullopt;
    return std::move(read.data);
}

// Booleans are numbers to the parser but never a stride; a big integer or a
// non-finite value is no distance either.
std::optional<double> plain_number(const json::Json& value) {
    if (value.is_boolean() || !value.is_number())
        return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

}  // namespace

std::set<std::string> no_mirror_from(const json::Json& document) {
    std::set<std::string> names;
    if (!document.is_object())
        return names;
    const auto list = document.find("no_mirror");
    if (list == document.end() || !list->is_array())
        return names;
    for (const json::Json& item : *list)
        names.insert(json_as_text(item));
    return names;
}

std::set<std::string> read_no_mirror(const fs::path& asset_dir) {
    const std::optional<json::Json> document = read_object(asset_dir / TEXT_CLIPS_NAME);
    return document ? no_mirror_from(*document) : std::set<std::string>{};
}

bool valid_move_curve(const json::Json& value) {
    if (!value.is_array() || value.size() < 2)
        return false;
    double previous = 0.0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::optional<double> point = plain_number(value[i]);
        if (!point || *point < 0.0 || *point > 1.0 || (i > 0 && *point < previous))
            return false;
        previous = *point;
    }
    return value.front().get<double>() == 0.0 && value.back().get<double>() == 1.0;
}

MoveSidecar move_sidecar_from(const json::Json& document) {
    MoveSidecar sidecar;
    if (!document.is_object())
        return sidecar;
    for (const auto& [name, value] : document.items()) {
        if (const std::optional<double> stride = plain_number(value)) {
            sidecar.strides[name] = *stride;
            continue;
        }
        if (!value.is_object())
            continue;
        if (const auto stride = value.find("stride"); stride != value.end())
            if (const std::optional<double> number = plain_number(*stride))
                sidecar.strides[name] = *number;
        if (const auto curve = value.find("curve");
            curve != value.end() && valid_move_curve(*curve))
            sidecar.curves[name] = curve->get<std::vector<double>>();
    }
    return sidecar;
}

MoveSidecar read_move_sidecar(const fs::path& asset_dir) {
    const std::optional<json::Json> document = read_object(asset_dir / MOVE_STRIDES_NAME);
    return document ? move_sidecar_from(*document) : MoveSidecar{};
}

}  // namespace pet::media
