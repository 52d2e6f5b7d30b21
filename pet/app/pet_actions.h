// The commands a pet's context menu runs, keyed by the menu's action ids
// (the ids the feature catalogue lists per module, plus the core ones). A
// host offers an id by holding a handler for it; an id without one hides its
// entry, so a build variant or topology that lacks a feature simply leaves
// the id out.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace pet::app {

namespace action_id {
inline constexpr std::string_view CHAT = "chat";
inline constexpr std::string_view LOOK_SCREEN = "look_screen";
inline constexpr std::string_view BALANCE = "balance";
inline constexpr std::string_view WEATHER = "weather";
inline constexpr std::string_view CHECK_UPDATE = "check_update";
inline constexpr std::string_view MODERN_SETTINGS = "modern_settings";
inline constexpr std::string_view SPAWN_PET = "spawn_pet";
inline constexpr std::string_view CLEAR_SPAWNED_PETS = "clear_spawned_pets";
inline constexpr std::string_view TODO_PANEL = "todo_panel";
inline constexpr std::string_view NETWORK_INFO = "network_info";
inline constexpr std::string_view VOICE_CHIME_NOW = "voice_chime_now";
inline constexpr std::string_view VOICE_CHIME_TOGGLE = "voice_chime_toggle";
inline constexpr std::string_view FESTIVAL_NOW = "festival_now";
inline constexpr std::string_view FESTIVAL_TOGGLE = "festival_toggle";
inline constexpr std::string_view DIVINATION_DRAW = "divination_draw";
}  // namespace action_id

class PetActions {
  public:
    // An empty handler withdraws the id.
    void set(std::string_view id, std::function<void()> handler) {
        if (handler) {
            handlers_.insert_or_assign(std::string(id), std::move(handler));
        } else {
            erase(id);
        }
    }
    void erase(std::string_view id) {
        if (const auto it = handlers_.find(id); it != handlers_.end()) {
            handlers_.erase(it);
        }
    }
    void clear() { handlers_.clear(); }
    bool offers(std::string_view id) const { return handlers_.find(id) != handlers_.end(); }
    // False when the id is not offered.
    bool run(std::string_view id) const {
        const auto it = handlers_.find(id);
        if (it == handlers_.end()) {
            return false;
        }
        it->second();
        return true;
    }

  private:
    std::map<std::string, std::function<void()>, std::less<>> handlers_;
};

}  // namespace pet::app
