// The island's metric segments (network, CPU, memory, GPU, game frame rate
// and the segments of installed island components), the network probe
// interval with its traffic estimate, the program the frame rate follows
// with its permission button, and the menu's 网络信息 switch. The controls
// live on the settings window under their attribute names; rows may be
// built again around them. The save keeps the user's order of the metric
// list and never drops an id this window did not show a toggle for.
#pragma once

#include <QtCore/QString>

#include <string>
#include <vector>

#include "pet/settings/setting_row.h"

namespace pet::settings {

class FormStepView;
class ModernSettingsDialog;

struct MetricRow {
    std::string id;  // the segment id
    QString key;     // the row key: "island_" + id
    QString label;
    QString hint;
};

// The built-in rows in their canonical order, then one per declared island
// component in declaration order.
std::vector<MetricRow> metric_rows();
std::vector<std::string> metric_order();

// "13.2 MB/天": a day of latency probes at `interval` seconds.
QString traffic_hint(double interval);
// The interval row's hint with the current traffic.
QString interval_hint(double interval);

// Makes the controls that do not exist yet; the metric toggles and the
// form's snapshot of their ids only once per window.
void create_network_controls(ModernSettingsDialog& dialog);
// The metric rows (ids with a toggle here), the interval row and the
// frame-rate rows, made with the window as parent; installs their
// visibility rules.
std::vector<SettingRow*> build_island_network_rows(ModernSettingsDialog& dialog);
std::vector<SettingRow*> build_game_fps_rows(ModernSettingsDialog& dialog);
// The menu's 网络信息 row.
std::vector<SettingRow*> build_menu_rows(ModernSettingsDialog& dialog);

// The window's `network` save step.
void save_network_settings(const ModernSettingsDialog& dialog, FormStepView& form);

}  // namespace pet::settings
