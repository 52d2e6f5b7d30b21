#include "pet/settings/settings_quiet.h"

#include <algorithm>

#include "pet/base/config_value_rules.h"
#include "pet/config/config_view.h"
#include "pet/menu/menu_leaf_quiet_mode.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/settings_row_factory.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::json::Json;

namespace {

const QString MINUTES_SELECT = QStringLiteral("quietMinutesSelect");
const QString FULLSCREEN_TOGGLE = QStringLiteral("quietAlsoOnFullscreenToggle");

ModernSelect* minutes_select(const QWidget& dialog) {
    return dialog.findChild<ModernSelect*>(MINUTES_SELECT);
}

ToggleSwitch* fullscreen_toggle(const QWidget& dialog) {
    return dialog.findChild<ToggleSwitch*>(FULLSCREEN_TOGGLE);
}

SettingRow* existing_row(const QWidget& dialog, const QString& key) {
    return dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
}

}  // namespace

int quiet_minutes_shown(const Json& stored) {
    const auto& choices = pet::config::QUIET_MINUTE_CHOICES;
    if (stored.is_null() || (stored.is_number() && stored.get<double>() == 0.0)) {
        return pet::config::DEFAULT_QUIET_MINUTES;
    }
    if (stored.is_number()) {
        const double minutes = stored.get<double>();
        for (const int choice : choices) {
            if (minutes == choice) {
                return choice;
            }
        }
    }
    return choices.front();
}

void create_quiet_controls(ModernSettingsDialog& dialog) {
    if (minutes_select(dialog) && fullscreen_toggle(dialog)) {
        return;
    }
    const pet::ConfigView& config = *dialog.config;
    if (!minutes_select(dialog)) {
        auto* select = new ModernSelect(&dialog);
        select->setObjectName(MINUTES_SELECT);
        for (const int minutes : pet::config::QUIET_MINUTE_CHOICES) {
            select->addItem(pet::menu::quiet_duration_label(minutes), minutes);
        }
        select->setCurrentData(quiet_minutes_shown(config.get("quiet_minutes_default", nullptr)));
        select->setFixedWidth(std::max(132, select->suggestedWidth()));
    }
    if (!fullscreen_toggle(dialog)) {
        auto* toggle = new ToggleSwitch(&dialog);
        toggle->setObjectName(FULLSCREEN_TOGGLE);
        toggle->setChecked(pet::config::is_truthy(
            config.get("quiet_also_on_fullscreen", pet::config::DEFAULT_QUIET_ALSO_ON_FULLSCREEN)));
    }
}

std::vector<SettingRow*> build_quiet_rows(ModernSettingsDialog& dialog) {
    create_quiet_controls(dialog);
    SettingRow* minutes = existing_row(dialog, QUIET_ROW_KEYS[0]);
    if (!minutes) {
        minutes = make_setting_row(
            {.key = QUIET_ROW_KEYS[0],
             .label = QStringLiteral("默认时长"),
             .hint = QStringLiteral("右键「免打扰」里四档时长的默认档（菜单里标「默认」的那一项）。"
                                    "免打扰期间再选一档 = 重新计时，不叠加。")},
            minutes_select(dialog), &dialog);
    }
    SettingRow* fullscreen = existing_row(dialog, QUIET_ROW_KEYS[1]);
    if (!fullscreen) {
        fullscreen = make_setting_row(
            {.key = QUIET_ROW_KEYS[1],
             .label = QStringLiteral("全屏应用时自动免打扰"),
             .hint = QStringLiteral(
                 "全屏应用（游戏 / 电影）期间，普通提醒照旧不往外冒，但会攒进暂存队列，退出全屏后"
                 "用一条气泡汇报攒了几条——比直接丢掉更不容易漏事。审批、提问、错误这类要你回应的"
                 "提示不受影响，任何时候都会冒出来。全屏判定复用「全屏时自动隐藏」那套探针（不另跑"
                 "一套检测）：那一项关掉后全屏探测不跑，本项也就无从生效。")},
            fullscreen_toggle(dialog), &dialog);
    }
    return {minutes, fullscreen};
}

void save_quiet_settings(const QWidget& dialog, FormStepView& form) {
    ModernSelect* select = minutes_select(dialog);
    ToggleSwitch* toggle = fullscreen_toggle(dialog);
    if (!select || !toggle) {
        return;
    }
    const QVariant data = select->currentData();
    const int minutes = data.isValid() ? data.toInt() : pet::config::DEFAULT_QUIET_MINUTES;
    const bool fullscreen = toggle->isChecked();
    // A key that already holds the value is left alone: setting it anyway
    // would count as a change of the global settings on every save.
    const Json stored_minutes = form.get("quiet_minutes_default");
    if (!stored_minutes.is_number() || stored_minutes.get<double>() != minutes) {
        form.set("quiet_minutes_default", minutes);
    }
    const Json stored_fullscreen = form.get("quiet_also_on_fullscreen");
    if (!stored_fullscreen.is_boolean() || stored_fullscreen.get<bool>() != fullscreen) {
        form.set("quiet_also_on_fullscreen", fullscreen);
    }
}

}  // namespace pet::settings
