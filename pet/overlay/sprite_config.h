// One pet's view of the configuration: per-pet keys (character, scale,
// bubble style and text scale, sounds, …) from the pet's own slot profile,
// every other key from the main configuration. Read once per
// configuration-sync boundary; each mounted pet keeps its own.
#pragma once

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "pet/base/json_dialect.h"
#include "pet/sprite/slingshot_controller.h"

namespace pet::overlay {

class SpriteConfig {
  public:
    // No slot (a sprite the roster does not know): factory defaults for
    // per-pet keys. Without a configuration directory nothing is read.
    SpriteConfig(std::optional<int> slot, const std::filesystem::path& config_dir,
                 SettingReader main_config);

    // The cleaned per-pet value, else the main configuration's.
    json::Json get(std::string_view key, const json::Json& fallback) const;
    std::optional<int> slot() const { return slot_; }
    std::optional<std::int64_t> generation() const { return generation_; }
    // "ok", "corrupt", "lock-timeout", "lock-unavailable", or "memory" when
    // no snapshot was read.
    const QString& status() const { return status_; }

  private:
    std::optional<int> slot_;
    SettingReader main_config_;
    std::optional<std::int64_t> generation_;
    QString status_ = QStringLiteral("memory");
    json::Json cleaned_ = json::Json::object();
};

}  // namespace pet::overlay
