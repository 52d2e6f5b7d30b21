// The pace at which a streamed reply is typed into its bubble: received
// text waits as pending output and each tick moves a few characters to the
// displayed text, more the longer the backlog. The final text decides what
// the bubble ends with: a stream that differs from it is cut back to their
// common prefix and the rest is typed. Pure: the window owns the timer.
#pragma once

#include <optional>

#include <QtCore/QString>

namespace pet::chat_windows::modern {

inline constexpr int TYPEWRITER_TICK_MS = 18;

// Characters (code points) one tick moves for a backlog of
// `pending_chars`: a fortieth of it rounded up, held between 1 and 10.
int typewriter_step(qsizetype pending_chars);

class ReplyTypewriter {
  public:
    enum class Finish {
        // The final text is blank: the turn fails.
        empty,
        // Its rest is still to be typed; a later tick completes.
        draining,
        // Everything is shown: complete now with `take_final`.
        complete,
    };

    // Forgets the turn: nothing displayed, pending or final.
    void reset();
    void add_delta(const QString& text);
    // True when the tick typed something (the bubble needs the new text).
    bool tick();
    // The final text once a tick typed its last characters; taking it
    // ends the turn (nothing is final afterwards).
    std::optional<QString> take_final();
    Finish finish(const QString& final_text);
    // The final text at once, its rest no longer typed (a window closing
    // while it drains); nothing when no final text waits.
    std::optional<QString> take_final_now();
    // Drops what was not typed yet and any final text; the displayed text
    // stays.
    void stop();

    const QString& displayed() const { return displayed_; }
    const QString& pending() const { return pending_; }
    bool draining() const { return final_.has_value(); }
    // Everything displayed and a final text waiting to be taken.
    bool complete() const { return final_.has_value() && pending_.isEmpty(); }

  private:
    QString displayed_;
    QString pending_;
    std::optional<QString> final_;
};

}  // namespace pet::chat_windows::modern
