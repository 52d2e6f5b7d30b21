// What a chat window asks of "its pet": where the visible character is,
// the frame of the window that draws it, a picture for the header and,
// where the pet can show it, the chat's progress. Each call has an answer
// meaning "not offered", so a host offers only what its topology has.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QPixmap>

namespace pet::chat_windows {

// Told after each move of the pet, on the GUI thread.
class ChatPetMoveListener {
  public:
    virtual ~ChatPetMoveListener() = default;
    virtual void pet_moved() = 0;
};

class ChatPetHost {
  public:
    virtual ~ChatPetHost() = default;
    // The global rectangle of the visible character; empty when unknown.
    virtual QRect visible_content_rect() const { return {}; }
    // The global frame of the window that draws the pet.
    virtual QRect frame_geometry() const { return {}; }
    // The pet's current picture fitted into size×size; null when none.
    virtual QPixmap icon_pixmap(int /*size*/) const { return {}; }
    // Whether set_chat_status shows anything; a host that cannot is not
    // asked.
    virtual bool shows_chat_status() const { return false; }
    virtual void set_chat_status(const QString& /*state*/, const QString& /*text*/) {}
    // Whether the host reports the pet's moves; one that cannot is never
    // asked to. Adding twice or removing an unknown listener does nothing.
    virtual bool offers_position_listeners() const { return false; }
    virtual void add_position_listener(ChatPetMoveListener* /*listener*/) {}
    virtual void remove_position_listener(ChatPetMoveListener* /*listener*/) {}
};

}  // namespace pet::chat_windows
