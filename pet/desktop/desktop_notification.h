// Self-drawn desktop notifications: a small dark card in the bottom-right
// corner of the primary screen that never takes focus and closes by itself.
// A tray icon tucked among the hidden icons may never show its balloons;
// these cards reach the user all the same. Several stack upwards, the
// oldest lowest.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QScreen;

namespace pet::desktop {

inline constexpr int NOTIFICATION_HEIGHT = 68;
inline constexpr int NOTIFICATION_MIN_WIDTH = 240;
inline constexpr int NOTIFICATION_MAX_WIDTH = 420;
inline constexpr int NOTIFICATION_SCREEN_MARGIN = 16;
inline constexpr int NOTIFICATION_GAP = 10;
inline constexpr int NOTIFICATION_MIN_DURATION_MS = 1500;
inline constexpr int NOTIFICATION_DEFAULT_DURATION_MS = 5000;

class DesktopNotification : public QWidget {
    Q_OBJECT

  public:
    DesktopNotification(const QString& title, const QString& message,
                        std::function<void()> on_click = {},
                        int duration_ms = NOTIFICATION_DEFAULT_DURATION_MS,
                        QWidget* parent = nullptr);

    // Emits clicked; with a click action, runs it and closes, also when the
    // action throws (the error then goes on to the caller).
    void activate_click();
    bool is_closed() const { return closed_; }
    // Into the bottom-right corner of `screen`'s work area, `stack_index`
    // places above the lowest; never above the work area's top margin.
    void position_bottom_right(QScreen* screen = nullptr, int stack_index = 0);
    int close_after_ms() const { return close_timer_.interval(); }

  signals:
    void clicked();
    // Hidden by its timer, a click or its owner.
    void closed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QString title_;
    QString message_;
    std::function<void()> on_click_;
    bool closed_ = false;
    QTimer close_timer_;
};

// The n-th live notification of `windows` (in list order) goes to place n
// on the primary screen; closed ones give up their place, other widgets
// keep theirs without being moved.
void position_stack(const std::vector<QPointer<QWidget>>& windows);

// The shell's list of open notifications, oldest first.
class DesktopNotifier {
  public:
    DesktopNotifier() = default;
    // Takes the open cards along.
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    DesktopNotification* notify(const QString& title, const QString& message,
                                std::function<void()> on_click = {},
                                int duration_ms = NOTIFICATION_DEFAULT_DURATION_MS);
    // Open, oldest first.
    std::vector<DesktopNotification*> open() const;

  private:
    void prune();
    void restack();

    // Receiver of the cards' signals: they stop with the notifier.
    QObject context_;
    std::vector<QPointer<QWidget>> windows_;
};

}  // namespace pet::desktop
