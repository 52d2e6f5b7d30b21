// Small reads of a slot profile's fields shared by the roster and the
// geometry persistence: a wrong type reads as absent.
#pragma once

#include <QString>

#include <string>

#include "pet/base/json_dialect.h"

namespace pet::overlay {

inline QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

inline std::string text_of(const json::Json& profile, const char* key) {
    const auto it = profile.find(key);
    return it != profile.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline bool has_number(const json::Json& profile, const char* key) {
    const auto it = profile.find(key);
    return it != profile.end() && it->is_number();
}

}  // namespace pet::overlay
