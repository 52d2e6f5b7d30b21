#include "pet/settings/settings_file_interpret.h"

#include <QtWidgets/QVBoxLayout>

#include "pet/base/config_value_rules.h"
#include "pet/config/config_view.h"
#include "pet/config_schema/file_interpret_limits.h"
#include "pet/coordination/feature_activation.h"
#include "pet/settings/browser_spin_box.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/settings_row_factory.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::json::Json;

namespace {

const QString ENABLED_CHECK = QStringLiteral("file_interpret_enabled_check");
const QString INTERVAL_SPIN = QStringLiteral("file_interpret_interval_spin");

ToggleSwitch* enabled_check(const QWidget& dialog) {
    return dialog.findChild<ToggleSwitch*>(ENABLED_CHECK);
}

QDoubleSpinBox* interval_spin(const QWidget& dialog) {
    return dialog.findChild<QDoubleSpinBox*>(INTERVAL_SPIN);
}

SettingRow* existing_row(const QWidget& dialog, const QString& key) {
    return dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
}

Json stored_group(const pet::ConfigView& config) {
    Json group = config.get("file_interpret", nullptr);
    return group.is_object() ? group : Json::object();
}

}  // namespace

void create_file_interpret_controls(ModernSettingsDialog& dialog) {
    if (!pet::features::is_active("file_interpret") || enabled_check(dialog)) {
        return;
    }
    const Json group = stored_group(*dialog.config);
    auto* toggle = new ToggleSwitch(&dialog);
    toggle->setObjectName(ENABLED_CHECK);
    toggle->setChecked(pet::config::bool_or_default(group.value("enabled", Json(true)), true));

    auto* spin = new BrowserDoubleSpinBox(&dialog);
    spin->setObjectName(INTERVAL_SPIN);
    spin->setRange(pet::config::FILE_INTERPRET_INTERVAL_MIN_S,
                   pet::config::FILE_INTERPRET_INTERVAL_MAX_S);
    spin->setDecimals(0);
    spin->setSuffix(QStringLiteral(" 秒"));
    spin->setValue(pet::config::float_or_default(group.value("progress_interval_seconds", Json()),
                                                 pet::config::FILE_INTERPRET_INTERVAL_DEFAULT_S,
                                                 pet::config::FILE_INTERPRET_INTERVAL_MIN_S,
                                                 pet::config::FILE_INTERPRET_INTERVAL_MAX_S));
}

std::vector<SettingRow*> build_file_interpret_rows(ModernSettingsDialog& dialog) {
    ToggleSwitch* toggle = enabled_check(dialog);
    QDoubleSpinBox* spin = interval_spin(dialog);
    if (!toggle || !spin) {
        return {};
    }
    SettingRow* enabled = existing_row(dialog, FILE_INTERPRET_ROW_KEYS[0]);
    if (!enabled) {
        enabled = make_setting_row(
            {.key = FILE_INTERPRET_ROW_KEYS[0],
             .label = QStringLiteral("拖文件后询问解读"),
             .hint = QStringLiteral(
                 "桌宠吃掉文件后弹气泡询问是否交给 AI 解读；关闭则只播吃动画，不询问。")},
            toggle, &dialog);
    }
    SettingRow* interval = existing_row(dialog, FILE_INTERPRET_ROW_KEYS[1]);
    if (!interval) {
        interval = make_setting_row(
            {.key = FILE_INTERPRET_ROW_KEYS[1],
             .label = QStringLiteral("进度汇报间隔"),
             .hint = QStringLiteral("解读进行中每隔多少秒冒泡汇报一次进度（5–120 秒）。")},
            spin, &dialog);
    }
    return {enabled, interval};
}

QWidget* build_file_interpret_page(ModernSettingsDialog& dialog, QWidget* parent) {
    if (!pet::features::is_active("file_interpret")) {
        return nullptr;
    }
    std::vector<SettingRow*> rows = build_file_interpret_rows(dialog);
    if (rows.empty()) {
        return nullptr;
    }
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    layout->addWidget(new SettingsSection(QStringLiteral("拖文件解读"), std::move(rows), page));
    layout->addStretch(1);
    return page;
}

void save_file_interpret_settings(const QWidget& dialog, FormStepView& form) {
    ToggleSwitch* toggle = enabled_check(dialog);
    QDoubleSpinBox* spin = interval_spin(dialog);
    if (!toggle || !spin) {
        return;
    }
    const Json stored = form.get("file_interpret");
    Json group = stored.is_object() ? stored : Json::object();
    group["enabled"] = toggle->isChecked();
    group["progress_interval_seconds"] = double(spin->value());
    // Setting an unchanged group would count as a change on every save.
    if (group != stored) {
        form.set("file_interpret", group);
    }
}

}  // namespace pet::settings
