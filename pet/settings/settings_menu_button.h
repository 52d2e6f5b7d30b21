// A push button that opens a settings popover under itself, with the
// field chevron painted over its right padding.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>

class QMenu;

namespace pet::settings {

class SettingsMenuButton : public QPushButton {
    Q_OBJECT
  public:
    explicit SettingsMenuButton(const QString& text, QWidget* parent = nullptr);
    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const { return menu_; }
    void showPopup();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<QMenu> menu_;
};

}  // namespace pet::settings
