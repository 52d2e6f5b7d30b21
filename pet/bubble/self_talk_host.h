// A pet host that talks to itself and answers clicks with lines: the legacy
// pet window, the overlay shell for its main sprite, and the shell's
// per-sprite self-talk hosts. Display operations have defaults for a host
// with one bubble (self_talk.h); hosts whose bubbles follow sprites put
// their own in place.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "pet/base/random_source.h"
#include "pet/bubble/pet_host.h"

namespace pet::bubble {

// From the configuration (cleaned there: intervals of at least 5 s, the
// maximum not below the minimum, duration 1..300 s, image scale as a
// factor 0.5..3.0), re-read whenever the settings change.
struct SelfTalkSettings {
    bool enabled = false;
    QStringList texts;
    QStringList images;
    double min_interval = 20.0;
    double max_interval = 60.0;
    double duration_seconds = 3.2;
    double image_scale = 1.0;
};

struct SelfTalkState {
    SelfTalkSettings settings;
    // Until when another bubble has reserved the bubble (monotonic seconds).
    double bubble_busy_until = 0.0;
    // The line the last random self-talk showed; nothing for a picture.
    std::optional<QString> last_text;
};

class SelfTalkHost : public PetHost {
  public:
    virtual SelfTalkState& self_talk_state() = 0;
    virtual RandomSource& random() = 0;
    // The single-shot self-talk timer; its time-out calls
    // on_self_talk_timeout.
    virtual void start_self_talk_timer(int ms) = 0;
    virtual void stop_self_talk_timer() = 0;
    // The lines bound to one click animation of one character.
    virtual QStringList click_talk_texts_for(const QString& /*character*/,
                                             const QString& /*animation*/) const {
        return {};
    }
    // A bubble of a host with a quick-chat opener takes clicks.
    virtual bool has_quick_chat_opener() const { return false; }
    // The read-aloud channel.
    virtual bool has_self_talk_speaker() const { return false; }
    virtual void speak_self_talk(const QString& /*text*/) {}

    // Entries a host may replace with its own display.
    virtual bool show_self_talk_text_entry(const QString& text);
    virtual bool show_random_self_talk_entry();
    virtual void schedule_self_talk_entry(bool after_display);
};

}  // namespace pet::bubble
