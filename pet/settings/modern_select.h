// A select that looks like a text field and opens a settings popover list.
// It is a button, not a combo box: the items, the current index and the
// disabled marks are its own, and the popup is rebuilt from them on every
// opening.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QAbstractButton>

#include "pet/settings/settings_popup_menu.h"

namespace pet::settings {

class ModernSelect : public QAbstractButton {
    Q_OBJECT
  public:
    explicit ModernSelect(QWidget* parent = nullptr, int width = 132);

    void addItem(const QString& text, const QVariant& data = {});
    int count() const { return static_cast<int>(items_.size()); }
    void clear();
    void setItemDisabled(int index, bool disabled = true);
    bool isItemDisabled(int index) const { return disabled_.count(index) > 0; }
    QVariant itemData(int index) const;
    QString itemText(int index) const;
    void setItemData(int index, const QVariant& value);
    int findData(const QVariant& data) const;
    void setCurrentData(const QVariant& data);
    void setCurrentIndex(int index);
    int currentIndex() const { return current_; }
    QVariant currentData() const { return itemData(current_); }
    QString currentText() const { return itemText(current_); }
    // The widest item text + 34: 10 px inset and 24 px for the chevron.
    int suggestedWidth() const;
    QString popupStyleSheet() const;
    void showPopup();
    // The popup, once opened; null before.
    SettingsPopupMenu* popup() const { return popup_; }
    // Where the current text is drawn; longer text is clipped there.
    QRect text_rect() const { return QRect(10, 0, width() - 34, height()); }

  signals:
    void currentIndexChanged(int index);
    void aboutToShowPopup();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool in_range(int index) const { return index >= 0 && index < count(); }

    std::vector<std::pair<QString, QVariant>> items_;
    std::set<int> disabled_;
    int current_ = -1;
    bool hovered_ = false;
    QPointer<SettingsPopupMenu> popup_;
};

}  // namespace pet::settings
