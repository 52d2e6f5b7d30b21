#include "pet/profiles/slot_geometry.h"

#include <cmath>

#include <QtCore/QString>

#include "pet/base/config_value_rules.h"
#include "pet/profiles/slot_key_sets.h"

namespace pet {
using json::Json;

namespace {

std::optional<Json> clean_value(std::string_view key, const Json& value) {
    if (value.is_null()) {
        return Json(nullptr);
    }
    if (key == "rx" || key == "ry" || key == "scale") {
        const auto number = config::number_from_value(value);
        if (!number || !std::isfinite(*number) || (key == "scale" && *number <= 0.0)) {
            return std::nullopt;
        }
        return Json(*number);
    }
    if (key == "screen_name") {
        if (!value.is_string()) {
            return std::nullopt;
        }
        const QString trimmed = QString::fromStdString(value.get<std::string>()).trimmed();
        if (trimmed.isEmpty()) {
            return std::nullopt;
        }
        return Json(trimmed.toStdString());
    }
    if (value == "left" || value == "right") {  // facing
        return value;
    }
    return std::nullopt;
}

}  // namespace

CleanedGeometry clean_geometry(const Json& geometry) {
    CleanedGeometry result;
    if (!geometry.is_object()) {
        result.dropped.push_back(geometry);
        return result;
    }
    for (std::string_view key : geometry_keys()) {
        const auto found = geometry.find(key);
        if (found == geometry.end()) {
            continue;
        }
        if (auto cleaned = clean_value(key, *found)) {
            result.valid[std::string(key)] = std::move(*cleaned);
        } else {
            result.dropped.emplace_back(std::string(key));
        }
    }
    return result;
}

}  // namespace pet
