#include "pet/music/music_players.h"

namespace pet::music {

std::vector<std::string_view> player_keys() {
    std::vector<std::string_view> keys;
    keys.reserve(PLAYERS.size());
    for (const MusicPlayer& player : PLAYERS) {
        keys.push_back(player.key);
    }
    return keys;
}

std::string_view player_label(std::string_view key) {
    for (const MusicPlayer& player : PLAYERS) {
        if (player.key == key) {
            return player.label;
        }
    }
    return key;
}

}  // namespace pet::music
