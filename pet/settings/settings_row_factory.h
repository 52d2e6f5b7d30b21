// Builds a catalogue row's control from the stored value, and the row
// around it. The stored value is what the configuration holds (null when
// absent); the control shows it, or the row's default where it cannot.
#pragma once

#include "pet/base/json_dialect.h"
#include "pet/settings/setting_row.h"
#include "pet/settings/settings_row_catalogue.h"

namespace pet {
class ConfigView;
}

namespace pet::settings {

// The value a row reads: its key, or its field in its record (a stored
// record that is not a map counts as empty); null when absent.
pet::json::Json stored_row_value(const pet::ConfigView& config, const RowSpec& spec);

QWidget* make_row_control(const RowSpec& spec, const pet::json::Json& stored, QWidget* parent);
SettingRow* make_setting_row(const RowSpec& spec, const pet::json::Json& stored, QWidget* parent);
// The same row around a control a page built itself; only the row's key,
// texts, stacking and scope are read.
SettingRow* make_setting_row(const RowSpec& spec, QWidget* control, QWidget* parent);

// The shown text of an extra numeric choice of a row's select.
QString numeric_choice_text(const QString& key, double value);

}  // namespace pet::settings
