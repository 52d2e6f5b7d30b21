// Sections folded together under one disclosure header.
#pragma once

#include <vector>

#include <QtWidgets/QWidget>

#include "pet/settings/setting_row.h"

class QLabel;

namespace pet::settings {

class SettingsDisclosureHeader;
class SettingsSection;

class CollapsibleGroup : public QWidget {
    Q_OBJECT
  public:
    CollapsibleGroup(const QString& title, QWidget* parent = nullptr, bool expanded = false,
                     const QString& description = {});
    // Appends a plain section to the body; null rows are dropped.
    SettingsSection* add_group(const QString& title, const std::vector<SettingRow*>& rows);
    void set_description(const QString& text);
    // The expansion lives only in the header's checked state.
    void set_expanded(bool expanded);
    bool is_expanded() const;

    SettingsDisclosureHeader* toggle;
    QLabel* description_label;
    QWidget* body;
    std::vector<SettingsSection*> groups;

  private:
    QString title_;
};

}  // namespace pet::settings
