#include "pet/settings/settings_card.h"

#include <QtWidgets/QVBoxLayout>

namespace pet::settings {

std::vector<bool> card_separators_shown(const std::vector<bool>& row_hidden) {
    std::vector<bool> shown(row_hidden.size(), false);
    bool earlier_shown = false;
    for (std::size_t i = 0; i < row_hidden.size(); ++i) {
        if (i > 0) {
            shown[i] = !row_hidden[i] && earlier_shown;
        }
        earlier_shown = earlier_shown || !row_hidden[i];
    }
    return shown;
}

SettingsCard::SettingsCard(std::vector<SettingRow*> card_rows, QWidget* parent)
    : QFrame(parent), rows(std::move(card_rows)) {
    setObjectName(QStringLiteral("settingsCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto* separator = new QFrame(this);
            separator->setObjectName(QStringLiteral("cardSeparator"));
            separator->setFixedHeight(1);
            separators.push_back(separator);
            layout->addWidget(separator);
        }
        layout->addWidget(rows[i]);
    }
    refresh_separators();
}

void SettingsCard::refresh_separators() {
    std::vector<bool> hidden;
    hidden.reserve(rows.size());
    for (const SettingRow* row : rows) {
        hidden.push_back(row->isHidden());
    }
    const std::vector<bool> shown = card_separators_shown(hidden);
    for (std::size_t i = 1; i < rows.size(); ++i) {
        separators[i - 1]->setVisible(shown[i]);
    }
}

}  // namespace pet::settings
