// The 文件识别 domain: whether the pet asks to read the text files it just
// ate with the AI, and how often it reports progress while it reads. Only
// with the file-interpretation module; without it the domain is left out
// and the save writes nothing, so an absent domain never overwrites the
// stored values with defaults.
#pragma once

#include <QtCore/QStringList>

#include <vector>

#include "pet/settings/setting_row.h"

class QWidget;

namespace pet::settings {

class FormStepView;
class ModernSettingsDialog;

inline const QStringList FILE_INTERPRET_ROW_KEYS = {
    QStringLiteral("file_interpret_enabled"), QStringLiteral("file_interpret_progress_interval")};

// Makes the toggle and the interval box from the stored group, once and
// only while the module is active.
void create_file_interpret_controls(ModernSettingsDialog& dialog);
// The two rows around the controls (made when missing); none without them.
std::vector<SettingRow*> build_file_interpret_rows(ModernSettingsDialog& dialog);
// The domain's page; null when the module is inactive or the controls
// were never built.
QWidget* build_file_interpret_page(ModernSettingsDialog& dialog, QWidget* parent);
// The group with both values, where it differs from what is stored.
void save_file_interpret_settings(const QWidget& dialog, FormStepView& form);

}  // namespace pet::settings
