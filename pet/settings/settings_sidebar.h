// The settings sidebar: a pane whose width follows its content and the
// font (recomputed one event-loop turn later, never inside the event that
// asked), its list items with themed icons, and the save-and-exit button.
#pragma once

#include <functional>

#include <QtWidgets/QFrame>

class QLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

namespace pet::settings {

inline constexpr int SIDEBAR_MIN_WIDTH = 200;
inline constexpr int SIDEBAR_ICON_SIZE = 16;
inline constexpr int SIDEBAR_ROW_HEIGHT = 31;
// The toolkit's first user data role + 1: a list item's (icon name, size).
inline constexpr int THEMED_ICON_ROLE = Qt::UserRole + 1;
extern const QString SAVE_EXIT_TOOLTIP;

class SettingsSidebarPane : public QFrame {
    Q_OBJECT
  public:
    explicit SettingsSidebarPane(QWidget* parent = nullptr);

  protected:
    bool event(QEvent* event) override;

  private:
    void fit_width();

    QTimer* fit_timer_;
};

// The largest size-hint width among the layout's shown, non-expanding
// widgets (buttons and labels sized by their text); 0 when none.
int sidebar_content_width(const QLayout* layout);
QListWidgetItem* settings_sidebar_item(QWidget* host, const QString& label,
                                       const QString& icon_name);
QPushButton* settings_save_exit_button(QWidget* pane, std::function<void()> on_click);

}  // namespace pet::settings
