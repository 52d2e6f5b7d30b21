// The desktop music players the pet knows, and the bounds of the music
// settings. The registry is the one source of player keys: the
// configuration keeps only these keys in `music_player_paths`.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace pet::music {

struct MusicPlayer {
    std::string_view key;
    std::string_view label;
    std::string_view program;  // file name of the player's executable
};

// In menu order.
inline constexpr std::array<MusicPlayer, 4> PLAYERS = {{
    {"netease", "网易云音乐", "cloudmusic.exe"},
    {"qqmusic", "QQ音乐", "QQMusic.exe"},
    {"kugou", "酷狗音乐", "KuGou.exe"},
    {"soda", "汽水音乐", "SodaMusic.exe"},
}};

// Keys of PLAYERS in registry order.
std::vector<std::string_view> player_keys();

// The player's label; an unknown key comes back unchanged.
std::string_view player_label(std::string_view key);

// Lyric lead in seconds: a positive lead shows a line before it is sung.
inline constexpr double LYRIC_LEAD_SECONDS = 1.0;
inline constexpr double LEAD_MIN_SECONDS = -2.0;
inline constexpr double LEAD_MAX_SECONDS = 3.0;

// The longest foobar2000 title format, in characters.
inline constexpr int FOOBAR_FORMAT_MAX_CHARS = 120;

}  // namespace pet::music
