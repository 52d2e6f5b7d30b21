// The easter egg's picture cards: frameless, always-on-top windows with one
// random picture each, cascaded over each other, dragged by their body,
// closed one by one or all at once. At most DOZEDEVIV_MAX_CARDS are open:
// a further click replaces the oldest, so a playful user cannot pile up
// windows (and decoded pictures) without end.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "pet/base/json_dialect.h"

class QScreen;

namespace pet {
class RandomSource;
}

namespace pet::menu {

using pet::json::Json;

inline constexpr int DOZEDEVIV_MAX_CARDS = 20;
inline constexpr int DOZEDEVIV_CASCADE_STEP = 24;
inline constexpr int DOZEDEVIV_CASCADE_CYCLE = 7;

// The picture's side: 520 without a screen, else 64 % of the available
// height, rounded down and clamped to 280..560.
int dozedeviv_card_side(std::optional<int> available_height);

class DozedevivWindow : public QWidget {
  public:
    // Fails (error text set, nothing shown) when the picture does not load.
    DozedevivWindow(const QString& image_path, std::function<void()> close_all,
                    std::function<void(DozedevivWindow*)> on_closed, const QString& title);
    bool loaded() const { return loaded_; }
    QString image_path() const { return image_path_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void drag_to(const QPoint& global);

    QString image_path_;
    std::function<void(DozedevivWindow*)> on_closed_;
    std::optional<QPoint> press_global_;
    std::optional<QPoint> press_window_;
    bool loaded_ = false;
};

struct DozedevivCardOpening {
    DozedevivWindow* window = nullptr;  // null when it failed
    QString error;
};

class DozedevivWindowManager {
  public:
    explicit DozedevivWindowManager(pet::RandomSource* random = nullptr);
    ~DozedevivWindowManager();
    DozedevivCardOpening open_window(const Json& config, bool show = true);
    void restore_all();
    void close_all();
    const std::vector<QPointer<DozedevivWindow>>& windows() const { return windows_; }

  private:
    void forget(DozedevivWindow* window);

    pet::RandomSource* random_;
    std::vector<QPointer<DozedevivWindow>> windows_;
};

// The process's manager.
DozedevivWindowManager& dozedeviv_windows();
DozedevivCardOpening open_dozedeviv_window(const Json& config);
// Shows and raises every open card.
void restore_dozedeviv_windows();

}  // namespace pet::menu
