// The list of applications the context menu's quick-launch submenu offers:
// add an application file or the default browser, tick entries to remove
// them, drag them into order. The list widget is the only state.
#pragma once

#include <QtWidgets/QWidget>

#include "pet/base/json_dialect.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace pet::settings {

class SettingsMenuButton;

// Ticks reach this far right of an entry's left edge (check box and icon).
inline constexpr int QUICK_LAUNCH_TICK_ZONE = 36;

// min(226, entries x 56 + 10): three entries fit, more scroll.
int quick_launch_list_height(int entries);

class QuickLaunchEditor : public QWidget {
    Q_OBJECT
  public:
    explicit QuickLaunchEditor(const pet::json::Json& apps = pet::json::Json::array(),
                               QWidget* parent = nullptr);
    // Adds one record at the end; an application without a path is skipped.
    void add_app(const pet::json::Json& record);
    // The records in the list's current order.
    pet::json::Json apps() const;

    void choose_application();
    void add_default_browser();
    void remove_ticked();

    QLabel* count_label;
    QListWidget* list;
    QLabel* empty_label;
    SettingsMenuButton* add_button;
    QPushButton* remove_button;

  signals:
    void changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void update_counts();
};

}  // namespace pet::settings
