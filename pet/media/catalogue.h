// The animation catalogue: the geometry of a pet's frame, default timing,
// scale steps, next-animation odds and the animation set of the built-in
// character. Every other part of the program takes these values from here.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pet/base/pet_scale.h"

namespace pet::media {

inline constexpr int CANVAS_W = PET_CANVAS_WIDTH;
inline constexpr int CANVAS_H = 360;
// One decoded RGBA frame of the canvas.
inline constexpr int FRAME_BYTES = CANVAS_W * CANVAS_H * 4;
// The line the character's feet stand on, in canvas pixels.
inline constexpr double FEET_Y = 0.9166666666666666 * CANVAS_H;
// Legacy windows draw the frame this far down so the feet touch their bottom.
inline constexpr double PAD = CANVAS_H - FEET_Y;
inline constexpr int FRAME_MS = 42;

// Cumulative thresholds of the next-animation roll (r uniform in [0, 1)).
inline constexpr double P_IDLE = 0.3;
inline constexpr double P_TURN = 0.4;
inline constexpr double P_ACTS = 0.8;

inline constexpr int MOVE_MIN_PX = 60;
inline constexpr int MOVE_MAX_PX = 240;
inline constexpr int MOVE_MARGIN = 20;
inline constexpr int MOVE_STRIDE_DEFAULT_PX = 120;
inline constexpr int DRAG_THRESHOLD = 5;
inline constexpr double DEFAULT_SCALE = DEFAULT_PET_SCALE;
inline constexpr std::array<double, 4> SCALE_STEPS = PET_SCALE_STEPS;
inline constexpr int CORNER_MARGIN = 24;

inline constexpr std::string_view DEFAULT_CHARACTER = "vurodadu";
inline constexpr std::array<std::string_view, 1> CHARACTERS = {DEFAULT_CHARACTER};

// Folder names of the character layout.
inline constexpr std::string_view FOLDER_IDLE = "idle";
inline constexpr std::string_view FOLDER_TURN = "turn";
inline constexpr std::string_view FOLDER_MOVE = "move";
inline constexpr std::string_view FOLDER_CLICK = "click";
inline constexpr std::string_view FOLDER_DRAG = "drag";
inline constexpr std::string_view FOLDER_RANDOM = "random";
inline constexpr std::string_view FOLDER_IDLE_TURN = "idle_turn";  // legacy layout

inline constexpr std::size_t EXPECTED_ANIM_COUNT = 51;
inline constexpr std::size_t EXPECTED_ACT_COUNT = 42;

struct AnimFile {
    std::string name;  // animation name
    std::string file;  // name + ".webm"
};

// Raised when the built-in table breaks its invariant; the program does not
// start with a broken table.
class CatalogueError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The built-in table in its fixed order. The first call checks the
// invariant and throws CatalogueError when it does not hold.
const std::vector<AnimFile>& anim_files();

// Built-in pools over that table.
inline constexpr std::string_view IDLE = "待机呼吸休闲";
inline constexpr std::string_view TURN = "东张西望";
inline constexpr std::string_view DRAG = "被鼠标拖拽悬空反馈";
inline constexpr std::array<std::string_view, 3> MOVES = {"螃蟹走路", "漂浮踏步", "左转奔跑"};
inline constexpr std::array<std::string_view, 3> CLICKS = {
    "点击回应 - 开心跃动", "点击回应 - 害羞惊讶", "点击回应 - 傲娇生气（侧身展示）"};
// Every other table name, in table order.
const std::vector<std::string>& act_names();

// The invariant as a pure check: the failure message for the given counts,
// or nothing when both are right.
std::optional<std::string> catalogue_count_error(std::size_t anim_count, std::size_t act_count);

// Checks the built-in table (throws CatalogueError). Called at start-up so a
// broken table stops the program in every build type.
void verify_catalogue();

// Width label of a scale step: 640·s as a whole number followed by " px".
std::string scale_step_label(double scale);

}  // namespace pet::media
