// What switching Claude Code's link on or off does outside the pet: its
// hooks in the user's Claude Code settings go in only after the user agreed,
// and come out again unless another installation of the pet still uses
// them.
#pragma once

#include <filesystem>

class QWidget;

namespace pet {
class ConfigView;
}

namespace pet::agent_link {

// Asks the user's consent, then installs the hooks that append to
// `events_file`. False, the switch staying off, when the user did not agree
// or the hooks could not be written (the user is told in a warning box).
bool install_claude_link(QWidget* parent, const std::filesystem::path& events_file);

// Removes the pet's hooks unless another installation still has the link
// on. False only when a removal was tried and left something behind.
bool remove_claude_link(const ConfigView& cfg);

}  // namespace pet::agent_link
