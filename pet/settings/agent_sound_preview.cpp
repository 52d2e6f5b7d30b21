#include "pet/settings/agent_sound_preview.h"

#include <QtWidgets/QSpinBox>

#include <string>

#include "pet/base/path_checks.h"
#include "pet/base/program_assets.h"
#include "pet/settings/click_sound_standin.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/resource_path_picker.h"

namespace pet::settings {

namespace {

constexpr char BUILTIN_PREFIX[] = "builtin:";

// The volume box shows whole percents; the player takes a fraction.
double preview_volume(const ModernSettingsDialog& dialog) {
    const QString name = QStringLiteral("agent_sound_volume_spin");
    if (auto* box = dialog.control<QSpinBox>(name)) {
        return box->value() / 100.0;
    }
    if (auto* box = dialog.control<QDoubleSpinBox>(name)) {
        return box->value() / 100.0;
    }
    const RowSpec* spec = find_row_spec(QStringLiteral("agent_sound_volume"));
    return spec && spec->default_value.is_number() ? spec->default_value.get<double>() : 1.0;
}

}  // namespace

QString agent_sound_preview_file(const QString& picker_text, std::string_view event) {
    QString text = picker_text.trimmed();
    if (text.isEmpty()) {
        text = QString::fromLatin1(BUILTIN_PREFIX) + QStringLiteral("agent-") +
               QString::fromUtf8(event.data(), static_cast<int>(event.size()));
    }
    if (text.startsWith(QLatin1String(BUILTIN_PREFIX))) {
        const auto file = pet::resolve_builtin_sound(text.toStdString());
        return file ? QString::fromStdString(file->string()) : QString();
    }
    const std::filesystem::path path = pet::expand_home(text.toStdString());
    return pet::is_file(path) ? QString::fromStdString(path.string()) : QString();
}

bool preview_agent_sound(ModernSettingsDialog& dialog, std::string_view event) {
    const QString picker_name = QStringLiteral("agent_sound_") +
                                QString::fromUtf8(event.data(), static_cast<int>(event.size())) +
                                QStringLiteral("_picker");
    auto* picker = dialog.control<ResourcePathPicker>(picker_name);
    if (!picker) {
        return false;
    }
    const QString file = agent_sound_preview_file(picker->text(), event);
    if (file.isEmpty()) {
        return false;
    }
    return dialog.click_sound().play_sound(file, preview_volume(dialog));
}

}  // namespace pet::settings
