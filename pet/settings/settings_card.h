// Rows stacked in one card, with a 1 px divider between neighbouring rows
// that are shown.
#pragma once

#include <vector>

#include <QtWidgets/QFrame>

#include "pet/settings/setting_row.h"

namespace pet::settings {

// The divider before row i (i >= 1) shows exactly when row i is shown and
// some earlier row is shown; [0] is always false.
std::vector<bool> card_separators_shown(const std::vector<bool>& row_hidden);

class SettingsCard : public QFrame {
    Q_OBJECT
  public:
    explicit SettingsCard(std::vector<SettingRow*> rows, QWidget* parent = nullptr);
    // Reads each row's own hidden flag, so it is right before the card is
    // on screen.
    void refresh_separators();

    std::vector<SettingRow*> rows;
    // separators[i - 1] stands before rows[i].
    std::vector<QFrame*> separators;
};

}  // namespace pet::settings
