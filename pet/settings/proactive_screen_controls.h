// The proactive screen controls of the settings window: the switch, the
// pace presets, the cooldown shown in seconds or minutes, the whitelist
// with its three-second pick of the foreground window, and the button that
// clears the companion memory. They exist only where the watcher can run
// and AI is present; the window asks the screen-watch platform.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class QDoubleSpinBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;

namespace pet::platform {
class ScreenWatchPlatform;
}

namespace pet::settings {

class ModernSelect;
class ModernSettingsDialog;
class ToggleSwitch;

// A rule for the whitelist that matches windows whose title holds `title`;
// the title's own glob characters match only themselves.
QString title_whitelist_rule(const QString& title);

enum class CooldownUnit { Minutes, Seconds };

class ProactiveScreenControls : public QObject {
    Q_OBJECT
  public:
    // Creates every control on the dialog from its stored
    // `proactive_screen` record.
    ProactiveScreenControls(ModernSettingsDialog* dialog,
                            const pet::platform::ScreenWatchPlatform& platform);

    // The page's rows, in their section; built once.
    QWidget* page_content();
    // The cooldown as the form shows it now, in minutes.
    double cooldown_minutes() const;
    // Picks the unit (seconds below one minute) and shows `minutes` in it.
    void set_cooldown_display(double minutes);

    void on_preset_changed();
    void on_cooldown_unit_changed();
    void on_add_foreground();
    void do_add_foreground();
    void on_clear_memory();

    // The dependent rows: every row but the switch follows the switch, the
    // idle seconds follow "仅当我闲置时触发" too.
    void wire_dependencies();
    void apply_dependencies();

    ToggleSwitch* enabled_check;
    ToggleSwitch* dryrun_check;
    ModernSelect* preset_select;
    QSpinBox* dwell_spin;
    QDoubleSpinBox* cooldown_spin;
    ModernSelect* cooldown_unit;
    QSpinBox* min_interval_spin;
    QSpinBox* cap_spin;
    ToggleSwitch* idle_check;
    QSpinBox* idle_spin;
    ToggleSwitch* through_check;
    ToggleSwitch* precue_check;
    ToggleSwitch* free_check;
    QPlainTextEdit* whitelist_edit;
    QPushButton* add_button;
    QTimer* add_timer;
    QPushButton* clear_memory_button;
    // The unit shown now; minutes until the first display.
    CooldownUnit cooldown_last_unit = CooldownUnit::Minutes;

  private:
    void apply_cooldown_unit(CooldownUnit unit, double minutes);
    void update_controls(bool on);
    void update_idle_controls(bool on);

    ModernSettingsDialog* dialog_;
    const pet::platform::ScreenWatchPlatform& platform_;
    QWidget* cooldown_widget_;
    QWidget* content_ = nullptr;
};

}  // namespace pet::settings
