// The do-not-disturb rows of the automation domain: the default length the
// context menu's do-not-disturb entry marks, and whether fullscreen
// applications count as do-not-disturb. Only preferences live here: whether
// do-not-disturb is on right now belongs to the running pet and is started
// and ended from its menu.
#pragma once

#include <QtCore/QStringList>

#include <vector>

#include "pet/base/json_dialect.h"
#include "pet/settings/setting_row.h"

class QWidget;

namespace pet::settings {

class FormStepView;
class ModernSettingsDialog;

// The keys of the two rows, in their order.
inline const QStringList QUIET_ROW_KEYS = {QStringLiteral("quiet_minutes_default"),
                                           QStringLiteral("quiet_also_on_fullscreen")};

// The length the select shows for a stored value: 0 or none counts as the
// default, any value that is not one of the choices as the first choice.
int quiet_minutes_shown(const pet::json::Json& stored);

// Makes the two controls on the window from the stored values, once: a
// second call leaves the existing ones alone.
void create_quiet_controls(ModernSettingsDialog& dialog);
// The two rows around the controls (made if needed), for the window to put
// into its do-not-disturb section as they are.
std::vector<SettingRow*> build_quiet_rows(ModernSettingsDialog& dialog);
// Writes both keys where they differ from what is stored; nothing when a
// control was never made.
void save_quiet_settings(const QWidget& dialog, FormStepView& form);

}  // namespace pet::settings
