// Peer tasks of one settings domain as tabs: a strip of checkable buttons
// over a stack whose size follows only the current page, so a hidden tab
// never imposes its width.
#pragma once

#include <vector>

#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QWidget>

class QPushButton;

namespace pet::settings {

// The stack's own layout answers height-for-width with the tallest page;
// this one answers with the current page alone, so a short tab does not
// scroll into the blank height of a long one.
class CurrentPageStack : public QStackedWidget {
    Q_OBJECT
  public:
    using QStackedWidget::QStackedWidget;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

class SettingsTabContainer : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsTabContainer(QWidget* parent = nullptr);
    void addTab(const QString& key, const QString& label, QWidget* page);
    const QStringList& keys() const { return keys_; }
    const QStringList& labels() const { return labels_; }
    // Empty when there is no page.
    QString currentKey() const;
    void setCurrentIndex(int index);
    void setCurrentKey(const QString& key);
    // The key of the first page that is `widget` or one of its ancestors.
    QString key_for_descendant(const QWidget* widget) const;
    bool activate_for_descendant(const QWidget* widget);
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

    QWidget* tab_bar;
    CurrentPageStack* stack;

  signals:
    void currentKeyChanged(const QString& key);

  private:
    QStringList keys_;
    QStringList labels_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace pet::settings
