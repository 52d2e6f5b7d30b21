// Notices of the application and the overlay shell, shown in a speech
// bubble over a pet of the overlay through the main pet's alert queue
// (main_pet_alert_host.h): one at a time, each for its own dwell.
#pragma once

#include <QString>

#include "pet/app/main_pet_alert_host.h"
#include "pet/app/quiet_ticker.h"

namespace pet::overlay {
class OverlayShell;
}

namespace pet::app {

class OverlayNoticeBubble {
  public:
    OverlayNoticeBubble();

    // Notices before this find no pet and are refused. The shell's
    // full-screen watcher feeds do-not-disturb from here on.
    void attach(overlay::OverlayShell* shell);
    // True when the notice is on the screen or waits its turn there: a pet
    // is mounted and its window is visible.
    bool show(const QString& text, int duration_ms);
    // While a settings window is open, ordinary notices are dropped.
    void set_bubble_suppressed(bool suppressed);

  private:
    // The end of a quiet period: its summary, acknowledged once it reached
    // the user (at once when nothing was held back).
    void report_quiet_period(const QStringList& held_back);

    MainPetAlertHost host_;
    QuietTicker quiet_ticker_;
};

}  // namespace pet::app
