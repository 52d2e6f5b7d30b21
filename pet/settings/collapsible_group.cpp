#include "pet/settings/collapsible_group.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "pet/settings/settings_section.h"

namespace pet::settings {

CollapsibleGroup::CollapsibleGroup(const QString& title, QWidget* parent, bool expanded,
                                   const QString& description)
    : QWidget(parent), title_(title) {
    setObjectName(QStringLiteral("collapsibleGroup"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    toggle = new SettingsDisclosureHeader(title, this);
    description_label = new QLabel(this);
    description_label->setObjectName(QStringLiteral("sectionDescription"));
    description_label->setWordWrap(true);
    body = new QWidget(this);
    body->setObjectName(QStringLiteral("collapsibleGroupBody"));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(14);
    layout->addWidget(toggle);
    layout->addWidget(description_label);
    layout->addWidget(body);
    set_description(description);
    connect(toggle, &QPushButton::toggled, this, [this](bool on) {
        body->setVisible(on);
        toggle->setAccessibleName(disclosure_accessible_name(title_, on));
    });
    toggle->setChecked(expanded);
    body->setVisible(expanded);
    toggle->setAccessibleName(disclosure_accessible_name(title_, expanded));
}

SettingsSection* CollapsibleGroup::add_group(const QString& title,
                                             const std::vector<SettingRow*>& rows) {
    std::vector<SettingRow*> kept;
    for (SettingRow* row : rows) {
        if (row) {
            kept.push_back(row);
        }
    }
    auto* section = new SettingsSection(title, std::move(kept), body);
    body->layout()->addWidget(section);
    groups.push_back(section);
    return section;
}

void CollapsibleGroup::set_description(const QString& text) {
    description_label->setText(text);
    description_label->setVisible(!text.isEmpty());
}

void CollapsibleGroup::set_expanded(bool expanded) {
    toggle->setChecked(expanded);
}

bool CollapsibleGroup::is_expanded() const {
    return toggle->isChecked();
}

}  // namespace pet::settings
