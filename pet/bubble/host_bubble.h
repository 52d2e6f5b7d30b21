// A speech bubble as the alert queue and the self-talk helpers use it, so
// that hosts can hand them a real PetSpeechBubble or a recording fake.
// Hiding the bubble (time-out, dismiss, hide) must call the host's hidden
// handler synchronously, as PetSpeechBubble's hidden_signal does.
#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include "pet/bubble/pet_speech_bubble.h"

namespace pet::bubble {

class HostBubble {
  public:
    virtual ~HostBubble() = default;
    // False when the bubble's window is gone.
    virtual bool show_text(const QString& text, const QRect& anchor, int duration_ms,
                           BubbleTextOptions options) = 0;
    // False when the window is gone or the picture cannot be loaded.
    virtual bool show_image(const QString& path, const QRect& anchor, int duration_ms,
                            BubbleImageOptions options) = 0;
    // Hides at once and stops the timers; nothing when the window is gone.
    virtual void dismiss() = 0;
    // Hides and keeps the content.
    virtual void hide() = 0;
    virtual void set_interactive(bool on) = 0;
};

// A PetSpeechBubble that may be destroyed under the host's feet.
class SpeechBubbleHandle final : public HostBubble {
  public:
    explicit SpeechBubbleHandle(PetSpeechBubble* bubble) : bubble_(bubble) {}
    bool show_text(const QString& text, const QRect& anchor, int duration_ms,
                   BubbleTextOptions options) override;
    bool show_image(const QString& path, const QRect& anchor, int duration_ms,
                    BubbleImageOptions options) override;
    void dismiss() override;
    void hide() override;
    void set_interactive(bool on) override;
    PetSpeechBubble* bubble() const { return bubble_.data(); }

  private:
    QPointer<PetSpeechBubble> bubble_;
};

}  // namespace pet::bubble
