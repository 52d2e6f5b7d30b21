#include "pet/settings/settings_section.h"

#include <algorithm>

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "pet/settings/settings_card.h"

namespace pet::settings {
namespace {

const QString CHEVRON_FOLDED = QStringLiteral("\u203A");
const QString CHEVRON_UNFOLDED = QStringLiteral("\u2304");

}  // namespace

QString disclosure_accessible_name(const QString& title, bool expanded) {
    return (expanded ? QStringLiteral("收起") : QStringLiteral("展开")) + title;
}

SettingsDisclosureHeader::SettingsDisclosureHeader(const QString& title, QWidget* parent)
    : QPushButton(title, parent) {
    setObjectName(QStringLiteral("advancedSectionToggle"));
    setCheckable(true);
    setChecked(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(disclosure_accessible_name(title, false));
    chevron_ = new QLabel(CHEVRON_FOLDED, this);
    chevron_->setObjectName(QStringLiteral("disclosureChevron"));
    chevron_->setAlignment(Qt::AlignCenter);
    chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QPushButton::toggled, chevron_, [this](bool expanded) {
        chevron_->setText(expanded ? CHEVRON_UNFOLDED : CHEVRON_FOLDED);
    });
}

void SettingsDisclosureHeader::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    chevron_->setGeometry(std::max(0, width() - 36), 0, 28, height());
}

SettingsSection::SettingsSection(const QString& title, std::vector<SettingRow*> section_rows,
                                 QWidget* parent, bool is_advanced, const QString& description)
    : QWidget(parent), advanced(is_advanced), rows(std::move(section_rows)), title_(title) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    if (advanced) {
        toggle = new SettingsDisclosureHeader(title, this);
        layout->addWidget(toggle);
    } else {
        auto* title_label = new QLabel(title, this);
        title_label->setObjectName(QStringLiteral("sectionTitle"));
        layout->addWidget(title_label);
    }
    description_label = new QLabel(this);
    description_label->setObjectName(QStringLiteral("sectionDescription"));
    description_label->setWordWrap(true);
    layout->addWidget(description_label);
    set_description(description);
    card = new SettingsCard(rows, this);
    layout->addWidget(card);
    if (advanced) {
        card->hide();
        connect(toggle, &QPushButton::toggled, this, [this](bool expanded) {
            card->setVisible(expanded);
            toggle->setAccessibleName(disclosure_accessible_name(title_, expanded));
            toggle->update();
        });
    }
}

void SettingsSection::set_description(const QString& text) {
    description_label->setText(text);
    description_label->setVisible(!text.isEmpty());
}

void SettingsSection::refresh_dependency_visibility() {
    setVisible(std::any_of(rows.begin(), rows.end(),
                           [](const SettingRow* row) { return row->wanted_on_screen(); }));
}

}  // namespace pet::settings
