// "试听" of the agent link's sounds: plays what an event's picker names at
// the volume box's level through the window's sound port, saving nothing.
#pragma once

#include <QtCore/QString>

#include <string_view>

namespace pet::settings {

class ModernSettingsDialog;

// The file a picker's text names for an event: empty text means the
// event's built-in sound ("builtin:agent-" + event), a "builtin:" id its
// shipped file, anything else a path ("~" expanded) that must exist.
// Empty when there is nothing to play.
QString agent_sound_preview_file(const QString& picker_text, std::string_view event);

// Plays the event's picked sound; false when there is nothing to play or
// the player refused it.
bool preview_agent_sound(ModernSettingsDialog& dialog, std::string_view event);

}  // namespace pet::settings
