// Notices of the application and the overlay shell shown in a speech bubble
// over a pet of the overlay: the main pet, else the first pet mounted. One
// bubble for the whole overlay, created at the first notice; it is placed
// where the pet stands when the notice shows and does not follow it. A
// notice that comes before the pet has drawn its first frame (a start
// notice on a busy machine) waits for that frame, so that it is not over
// before the pet can be seen.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

namespace pet::overlay {
class OverlayShell;
}

namespace pet::bubble {
class PetSpeechBubble;
}

namespace pet::motion {
class PetSprite;
}

namespace pet::app {

class OverlayNoticeBubble {
  public:
    OverlayNoticeBubble();
    ~OverlayNoticeBubble();
    OverlayNoticeBubble(const OverlayNoticeBubble&) = delete;
    OverlayNoticeBubble& operator=(const OverlayNoticeBubble&) = delete;

    // Notices before this find no pet and are refused.
    void attach(overlay::OverlayShell* shell) { shell_ = shell; }
    // True when the notice reached the screen: a pet is mounted and its
    // window is visible.
    bool show(const QString& text, int duration_ms);

  private:
    motion::PetSprite* speaker() const;
    void present(const QString& text, int duration_ms);
    void poll_pending();

    overlay::OverlayShell* shell_ = nullptr;
    std::unique_ptr<bubble::PetSpeechBubble> bubble_;
    // The notice that waits for the pet's first frame; a newer one
    // replaces it.
    std::optional<std::pair<QString, int>> pending_;
    QTimer poll_;
    QElapsedTimer waited_;
};

}  // namespace pet::app
