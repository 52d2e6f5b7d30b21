// The size of a pet as a factor of its canvas: the default size and the
// bounds of every stored size. Kept in the bottom layer because the
// animation catalogue, the collision core (whose unit mass belongs to a pet
// of the default size) and the configuration's key table must all use the
// same numbers and cannot include one another; so must the size menu.
#pragma once

#include <array>
#include <cmath>
#include <string>

namespace pet {

inline constexpr double DEFAULT_PET_SCALE = 0.72;
inline constexpr double MIN_PET_SCALE = 0.1;
inline constexpr double MAX_PET_SCALE = 4.0;
// The sizes the menus offer, and the canvas width they are named by.
inline constexpr std::array<double, 4> PET_SCALE_STEPS = {0.5, DEFAULT_PET_SCALE, 0.85, 1.0};
inline constexpr int PET_CANVAS_WIDTH = 640;

// The canvas width a size names, in whole pixels (halves to even).
inline long long pet_scale_pixels(double scale) {
    return static_cast<long long>(std::nearbyint(PET_CANVAS_WIDTH * scale));
}

// How a size is named: "461 px" in lists and settings, "461px" in the
// pet's own menu, where entries are kept short.
inline std::string pet_scale_label(double scale) {
    return std::to_string(pet_scale_pixels(scale)) + " px";
}
inline std::string pet_scale_menu_label(double scale) {
    return std::to_string(pet_scale_pixels(scale)) + "px";
}

}  // namespace pet
