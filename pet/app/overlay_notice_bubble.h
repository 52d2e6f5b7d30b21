// Notices of the application and the overlay shell, shown in a speech
// bubble over a pet of the overlay through the overlay's alert queue: one at
// a time, each for its own dwell, on the lowest visible pet, and moved to
// another pet when that one leaves.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "pet/bubble/quiet_state_port.h"

namespace pet::overlay {
class OverlayShell;
}

namespace pet::app {

class OverlayNoticeBubble {
  public:
    OverlayNoticeBubble();

    // Notices before this find no pet and are refused. The shell's
    // full-screen watcher feeds do-not-disturb from here on, and its alert
    // queue holds back what do-not-disturb holds.
    void attach(overlay::OverlayShell* shell);
    // True when the notice is on the screen or waits its turn there: a pet
    // is mounted and its window is visible.
    // A rich subtitle is Qt rich text of the program's own making.
    bool show(const QString& text, int duration_ms, const QString& subtitle = {},
              bool subtitle_rich = false);
    // While a settings window is open, ordinary notices are dropped.
    void set_bubble_suppressed(bool suppressed);

  private:
    // The process's do-not-disturb state as installed at the moment of each
    // question, so that a shell built before the installation still asks it.
    class ProcessQuietPort final : public bubble::QuietStatePort {
      public:
        bool suppression_active(bool also_on_fullscreen) override;
        void remember(const QString& text) override;
        std::optional<QStringList> take_report() override;
        void ack_report() override;
    };

    QPointer<overlay::OverlayShell> shell_;
    ProcessQuietPort quiet_port_;
    // Receiver of the full-screen connection: it goes with the notices.
    QObject context_;
};

}  // namespace pet::app
