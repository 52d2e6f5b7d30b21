// The island's configuration held in memory, with a save that can be
// made to fail.
#pragma once

#include <cmath>
#include <optional>
#include <string>

#include "pet/island/island_config.h"

namespace pet::testing {

class MemoryConfig : public island::IslandConfig {
  public:
    pet::json::Json get(std::string_view key, const pet::json::Json& fallback) const override {
        return data.contains(key) ? data.at(std::string(key)) : fallback;
    }
    void set(std::string_view key, pet::json::Json value) override {
        data[std::string(key)] = value;
    }
    bool save() override {
        ++saves;
        if (save_works) {
            saved = data;
        }
        return save_works;
    }
    std::string character_display_name() const override { return "小黑"; }
    std::string file_name() const override { return "/data/config.json"; }
    std::optional<double> coordinate(const pet::json::Json& value) const override {
        if (!value.is_number() || value.is_boolean()) {
            return std::nullopt;
        }
        const double v = value.get<double>();
        return std::isfinite(v) && std::abs(v) <= 100000 ? std::optional<double>(v) : std::nullopt;
    }
    pet::json::Json data = pet::json::Json::object();
    pet::json::Json saved = pet::json::Json::object();
    bool save_works = true;
    int saves = 0;
};

}  // namespace pet::testing
