// What the settings window gets from the pet window when it lives in the
// pet process and must find for itself in the settings process: where the
// pet stands, read from the pets' runtime markers, so that the window
// opens beside the pet instead of over it.
#pragma once

#include <QtCore/QRect>

#include <filesystem>
#include <optional>

namespace pet::settings {

// The rectangle of the first live pet with a size; nothing when no marker
// qualifies or they cannot be read (the window then keeps its default
// place).
std::optional<QRect> standalone_pet_geometry(const std::filesystem::path& config_dir);

}  // namespace pet::settings
