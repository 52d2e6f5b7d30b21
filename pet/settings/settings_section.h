// A card under a title: a plain section with a title label, or an
// advanced one folded behind a disclosure header.
#pragma once

#include <vector>

#include <QtWidgets/QPushButton>

#include "pet/settings/setting_row.h"

class QLabel;

namespace pet::settings {

class SettingsCard;

// A checkable header with a chevron at its right end: "›" folded, "⌄"
// unfolded. Its toggled(bool) is the expand signal.
class SettingsDisclosureHeader : public QPushButton {
    Q_OBJECT
  public:
    explicit SettingsDisclosureHeader(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 42}; }
    QLabel* chevron() const { return chevron_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLabel* chevron_;
};

// "收起" + title while expanded, "展开" + title while folded.
QString disclosure_accessible_name(const QString& title, bool expanded);

class SettingsSection : public QWidget {
    Q_OBJECT
  public:
    SettingsSection(const QString& title, std::vector<SettingRow*> rows, QWidget* parent = nullptr,
                    bool advanced = false, const QString& description = {});
    void set_description(const QString& text);
    // Shown exactly when some row is wanted on screen by its dependencies.
    void refresh_dependency_visibility();
    QString title() const { return title_; }

    bool advanced;
    std::vector<SettingRow*> rows;
    SettingsCard* card;
    SettingsDisclosureHeader* toggle = nullptr;
    QLabel* description_label;

  private:
    QString title_;
};

}  // namespace pet::settings
