#include "pet/chat_windows/chat_themes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "pet/base/config_value_rules.h"

namespace pet::chat_windows {

namespace {

struct StyleRow {
    std::string_view style;
    std::string_view label;
    double view_aspect;  // default window width over height
};

constexpr StyleRow STYLES[] = {
    {"modern", "zu版 DeepSeek", 960.0 / 700.0},
    {"classic", "zu牌小手机", 430.0 / 780.0},
};

const StyleRow* style_row(std::string_view style) {
    for (const StyleRow& row : STYLES) {
        if (row.style == style) {
            return &row;
        }
    }
    return nullptr;
}

// A crop part counts only as a finite number: NaN or 1e308 must not reach
// the rounding to pixels.
std::optional<double> finite_part(const pet::json::Json& value) {
    const std::optional<double> number = pet::config::number_from_value(value);
    if (!number || !std::isfinite(*number)) {
        return std::nullopt;
    }
    return std::clamp(*number, 0.0, 1.0);
}

std::optional<FocusBox> crop_entry(const pet::json::Json& crops, std::string_view value) {
    if (!crops.is_object()) {
        return std::nullopt;
    }
    const auto found = crops.find(std::string(value));
    if (found == crops.end() || !found->is_array() || found->size() != 4) {
        return std::nullopt;
    }
    double parts[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<double> part = finite_part((*found)[i]);
        if (!part) {
            return std::nullopt;
        }
        parts[i] = *part;
    }
    if (parts[2] <= 0.0 || parts[3] <= 0.0) {
        return std::nullopt;
    }
    return FocusBox{parts[0], parts[1], parts[2], parts[3]};
}

// Floor division, so that a negative spare width still rounds down.
int half_down(int spare) {
    return static_cast<int>(std::floor(spare / 2.0));
}

int whole_pixel(double position, double low, double high) {
    // max(low, min(position, high)): the cover clamp wins over the centring;
    // a NaN position lands on a bound instead of the integer conversion.
    double held = std::isnan(position) ? high : std::min(position, high);
    held = std::max(held, low);
    return static_cast<int>(std::nearbyint(held));
}

bool is_hex_digit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

const std::vector<ChatTheme>& chat_themes() {
    static const std::vector<ChatTheme> themes = {
        {"whale",
         "蓝色幻想 · rez",
         "whale.jpg",
         "#4a5fa8",
         {0.56, 0.04, 0.38, 0.94},
         false,
         {253, 246, 236, 128}},
        {"whale-v2",
         "星海鲸裙",
         "whale-v2.jpg",
         "#5a7fc8",
         {0.04, 0.05, 0.42, 0.9},
         false,
         {240, 244, 252, 118}},
        {"whale-mom",
         "鲸鱼妈妈",
         "whale-mom.jpg",
         "#d9a53c",
         {0.25, 0.05, 0.5, 0.95},
         false,
         {247, 244, 252, 128}},
        {"whale-song",
         "鲸吟",
         "whale-song.jpg",
         "#4d8fd4",
         {0.02, 0.05, 0.45, 0.9},
         false,
         {244, 248, 253, 118}},
        {"blue-veil",
         "蓝纱",
         "blue-veil.jpg",
         "#4a5fb5",
         {0.55, 0.1, 0.42, 0.85},
         false,
         {240, 246, 252, 128}},
        {"harbor",
         "夕港",
         "harbor.jpg",
         "#ff9d5c",
         {0.45, 0.05, 0.55, 0.95},
         false,
         {253, 244, 236, 138}},
        {"cyber-night",
         "赛博夜城",
         "cyber-night.jpg",
         "#00e5ff",
         {0.25, 0.15, 0.5, 0.7},
         true,
         {10, 14, 28, 110}},
        {"digital-diva",
         "电子歌姬",
         "digital-diva.jpg",
         "#2e9bff",
         {0.25, 0.05, 0.5, 0.9},
         false,
         {238, 250, 248, 128}},
        {"summer",
         "夏沫琉璃",
         "summer.jpg",
         "#2fa5b8",
         {0.2, 0.2, 0.6, 0.6},
         false,
         {244, 250, 250, 122}},
    };
    return themes;
}

const ChatTheme* get_theme(std::string_view id) {
    for (const ChatTheme& theme : chat_themes()) {
        if (theme.id == id) {
            return &theme;
        }
    }
    return nullptr;
}

std::vector<std::pair<std::string_view, std::string_view>> theme_names() {
    std::vector<std::pair<std::string_view, std::string_view>> names;
    for (const ChatTheme& theme : chat_themes()) {
        names.emplace_back(theme.id, theme.name);
    }
    return names;
}

const ChatTheme* theme_of_background(std::string_view value) {
    if (!value.starts_with(BUILTIN_BACKGROUND_PREFIX)) {
        return nullptr;
    }
    return get_theme(value.substr(BUILTIN_BACKGROUND_PREFIX.size()));
}

std::string_view chat_ui_style_label(std::string_view style) {
    const StyleRow* row = style_row(style);
    return row ? row->label : std::string_view{};
}

double chat_ui_view_aspect(std::string_view style) {
    const StyleRow* row = style_row(style);
    return row ? row->view_aspect : 0.0;
}

FillMode fill_mode_from_text(std::string_view text) {
    if (text == "contain") {
        return FillMode::Contain;
    }
    if (text == "stretch") {
        return FillMode::Stretch;
    }
    return FillMode::Cover;
}

Rgba scrim_rgba(const ChatTheme* theme) {
    return theme ? theme->scrim : DEFAULT_SCRIM;
}

FocusBox background_focus_rect(const ChatTheme* theme, const pet::json::Json& crops,
                               std::string_view value) {
    if (const std::optional<FocusBox> crop = crop_entry(crops, value)) {
        return *crop;
    }
    return theme ? theme->focus : DEFAULT_FOCUS;
}

DrawOffset background_draw_offset(int target_x, int target_y, int target_w, int target_h,
                                  int scaled_w, int scaled_h, const FocusBox& focus,
                                  FillMode fill_mode) {
    if (fill_mode != FillMode::Cover) {
        return {target_x + half_down(target_w - scaled_w),
                target_y + half_down(target_h - scaled_h)};
    }
    const double x =
        target_x + target_w / 2.0 - (focus.x + focus.w / 2.0) * static_cast<double>(scaled_w);
    const double y =
        target_y + target_h / 2.0 - (focus.y + focus.h / 2.0) * static_cast<double>(scaled_h);
    return {whole_pixel(x, static_cast<double>(target_x) + target_w - scaled_w, target_x),
            whole_pixel(y, static_cast<double>(target_y) + target_h - scaled_h, target_y)};
}

std::string safe_color(std::string_view value) {
    if (value.size() == 7 && value[0] == '#' &&
        std::all_of(value.begin() + 1, value.end(), is_hex_digit)) {
        return std::string(value);
    }
    return std::string(DEFAULT_CHAT_ACCENT);
}

int modern_card_alpha(std::int64_t card_opacity) {
    const std::int64_t percent = std::clamp<std::int64_t>(card_opacity, 10, 100);
    return static_cast<int>(std::nearbyint(255.0 * static_cast<double>(percent) / 100.0));
}

}  // namespace pet::chat_windows
