// Steps the chat windows' desktop tests share: a menu with the chat entry
// first, opening the chat from the pet's menu with real input, typing, and
// reading back every stored message.
#pragma once

#include <QColor>
#include <QRect>

#include <filesystem>
#include <optional>
#include <string>

#include "pet/base/json_dialect.h"

namespace pet::testing {
class PetProgram;
class VirtualDesktop;
}  // namespace pet::testing

namespace pet::app {

// The shipped menu with "chat" first and every other entry unticked, as the
// menu editor stores it: an entry left out of a user's layout would come
// back as a new one.
json::Json chat_first_menu_layout();

// Right-clicks the pet, chooses the first entry ("AI 对话" in the layout
// above) and waits for the window titled "AI 对话"; nothing within `seconds`.
std::optional<QRect> open_chat_from_pet_menu(testing::VirtualDesktop& desktop,
                                             testing::PetProgram& pet, QColor floor_colour,
                                             QRect floor_rect, double seconds);

// Types ASCII words as a hand does, then Enter.
void type_line(testing::VirtualDesktop& desktop, const std::string& words);

// Every message of every session stored under `folder`/sessions, in file
// order.
json::Json stored_chat_messages(const std::filesystem::path& folder);

}  // namespace pet::app
