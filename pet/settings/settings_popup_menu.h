// The one popover surface of every settings menu: its style sheet, the
// markers the theme and the vector icons read, and a menu whose actions
// carry a check state of their own, drawn as a painted check mark (the
// native indicator has zero size).
#pragma once

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace pet::settings {

inline constexpr char SETTINGS_POPUP_OBJECT_NAME[] = "SettingsPopup";
extern const QString SETTINGS_POPUP_STYLESHEET;

// The popup sheet, with the dark override appended when `widget` is dark.
QString settings_popup_stylesheet(const QWidget* widget);
// Gives `menu` the popover surface; returns the same menu.
QMenu* configure_settings_action_popup(QMenu* menu);

// Checkable and checked here are a logical state, separate from the
// toolkit's: triggering never toggles it, the owner sets it.
class SettingsPopupAction : public QAction {
    Q_OBJECT
  public:
    explicit SettingsPopupAction(const QString& text, QObject* parent = nullptr);
    void setCheckable(bool checkable);
    bool isCheckable() const { return checkable_; }
    void setChecked(bool checked);
    bool isChecked() const { return checked_; }

  private:
    bool checkable_ = false;
    bool checked_ = false;
};

class SettingsPopupMenu : public QMenu {
    Q_OBJECT
  public:
    explicit SettingsPopupMenu(QWidget* parent = nullptr);
    using QMenu::addAction;
    SettingsPopupAction* addAction(const QString& text);

    // Where the check mark of an action rectangle sits: 17 px left of its
    // right edge, on its vertical centre.
    static QPointF check_mark_anchor(const QRect& action_rect);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace pet::settings
