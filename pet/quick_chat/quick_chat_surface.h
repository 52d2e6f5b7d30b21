// What the quick chat bubble asks of the pet it is anchored to, and of the
// window it may live in while that window is being captured. Every member
// is optional: a surface that does not offer one answers "not offered",
// and the bubble then does without.
#pragma once

#include <QRect>

#include <optional>

class QWidget;

namespace pet::quick_chat {

class QuickChatSurface {
  public:
    virtual ~QuickChatSurface() = default;
    // The pet's visible body in global coordinates; without it the bubble
    // is not placed.
    virtual std::optional<QRect> visible_content_rect() const { return std::nullopt; }
    // False once the surface no longer stands for a live pet.
    virtual std::optional<bool> presentation_valid() const { return std::nullopt; }
    // Opens the full chat window; false when the surface cannot.
    virtual bool on_open_chat() { return false; }
};

// A pet window that can hold the bubble as a child, so that capture
// software recording that window records the bubble too.
class QuickChatCaptureHost {
  public:
    virtual ~QuickChatCaptureHost() = default;
    virtual QWidget* capture_widget() = 0;
    // Asks the window to grow upward by `pixels` above the pet (0 gives the
    // room back); true when it changed. Nullopt: the host cannot grow.
    virtual std::optional<bool> set_capture_headroom(int /*pixels*/) { return std::nullopt; }
};

}  // namespace pet::quick_chat
