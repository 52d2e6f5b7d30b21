// How a chat window presents its character: the name in its title and the
// accent of its badges, from the character's manifest.
#pragma once

#include <QtCore/QString>

namespace pet::chat_windows {

struct ChatCharacterLook {
    QString name;
    // The chat theme colour when it is a "#rrggbb" value, else the default
    // accent.
    QString accent;
};

// The name is `alias` when not blank, else the manifest's name, its chat
// name, or the id itself.
ChatCharacterLook chat_character_look(const QString& character_id, const QString& alias = {});

}  // namespace pet::chat_windows
