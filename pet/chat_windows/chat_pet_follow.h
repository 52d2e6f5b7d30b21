// A chat window trailing its pet: the move handler registered on the pet
// host while following, moved along when the window gets another host,
// and the throttle that places the window at most once per interval.
// Both chat window styles share it.
#pragma once

#include <functional>

#include "pet/chat_windows/chat_follow_throttle.h"
#include "pet/chat_windows/chat_pet_host.h"

class QWidget;

namespace pet::chat_windows {

class ChatPetFollow final : public ChatPetMoveListener {
  public:
    // `window`: the chat window, placed only while it is visible; `place`:
    // puts it beside its pet where the pet is now.
    ChatPetFollow(QWidget* window, std::function<void()> place,
                  ChatFollowThrottle::Schedule schedule = {});
    ~ChatPetFollow() override;
    ChatPetFollow(const ChatPetFollow&) = delete;
    ChatPetFollow& operator=(const ChatPetFollow&) = delete;

    bool following() const { return following_; }
    void set_following(bool following) { following_ = following; }
    // Drops the handler from the host it is on, then registers it on
    // `host` when following and the host reports moves.
    void bind(ChatPetHost* host);
    ChatPetHost* binding() const { return binding_; }
    // The window's own host to place it beside, which a follow not bound
    // yet takes up.
    ChatPetHost* take_up(ChatPetHost* linked);

    void pet_moved() override;

  private:
    QWidget* window_;
    bool following_ = false;
    ChatPetHost* binding_ = nullptr;
    ChatFollowThrottle throttle_;
};

// Moves `window` beside `host`: the host's visible rectangle (its frame
// when that is empty) on the screen that holds it, else the window's own or
// the primary screen, covering the pet as little as the work area allows.
// With `narrows` (the modern style) a window too wide for a small work area
// is narrowed first. Nothing without a screen.
void place_chat_window_near_pet(QWidget& window, const ChatPetHost& host, int gap, bool narrows);

}  // namespace pet::chat_windows
