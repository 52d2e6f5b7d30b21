// Makes a row reachable on its page: unfolds what folds it and selects the
// tab that holds it. Selecting the sidebar page is the caller's business.
#pragma once

#include "pet/settings/setting_row.h"

namespace pet::settings {

void reveal_settings_row(SettingRow* row, const QWidget* page);

}  // namespace pet::settings
