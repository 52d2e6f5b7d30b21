// The program's one settings window: a sidebar of pages on the left and the
// page stack on the right. It reads the pet's configuration through the
// routed per-pet view and shows it; each control is a child whose object
// name is its attribute name, each row a `SettingRow` named "settingRow_"
// plus its key, so that rules, placement and tests find them by name.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QDialog>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "pet/settings/setting_row.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/settings_row_catalogue.h"
#include "pet/settings/settings_save_gate.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace pet {
class ConfigView;
class CredentialStore;
}  // namespace pet
namespace pet::platform {
class FpsPermission;
class ScreenWatchPlatform;
}  // namespace pet::platform
namespace pet::menu {
class AutostartPort;
}

namespace pet::settings {

class AiSettingsPage;
class ClickSoundPort;
class CollapsibleGroup;
class DialoguePhraseControls;
class ProactiveScreenControls;
class MenuLayoutEditor;
class ModifiedMarks;
class QuickLaunchEditor;
class SettingsSearch;
class SettingsPageList;

struct SettingsDialogOptions {
    bool include_ai = true;
    bool standalone = false;
    // A sidebar label to open first; trimmed, blank means the first page.
    QString initial_page;
    // Whether this build carries the chat module; absent follows include_ai.
    std::optional<bool> chat_build_capable;
    // Which rows this run builds; absent means this platform's.
    std::optional<RowContext> rows;
    // Whether the pets share one overlay window.
    bool overlay_topology = true;
    // The menu action ids this build registers.
    std::vector<std::string> menu_actions;
    // The pet's rectangle read from the data folder in standalone mode.
    std::function<std::optional<QRect>()> standalone_pet_geometry;
    // Whether the proactive screen watcher runs here and which window is in
    // front; absent means this system's.
    const pet::platform::ScreenWatchPlatform* screen_watch = nullptr;
    // The login autostart entry; absent leaves the entry alone.
    std::shared_ptr<pet::menu::AutostartPort> autostart;
    // Whether the session or the process is ending: closes then write once
    // and ask nothing.
    std::function<bool()> session_ending;
    // The player that previews click sounds and makes them ready; absent
    // plays nothing.
    std::shared_ptr<ClickSoundPort> click_sound;
    // Whether the desktop grabs the hotkeys; absent asks this process's.
    std::optional<bool> hotkeys_supported;
    // The frame-rate capture permission; absent means this system's.
    std::shared_ptr<pet::platform::FpsPermission> fps_permission;
    // Where the AI page keeps API keys; absent means the system's keyring.
    std::shared_ptr<pet::CredentialStore> credentials;
};

// Where the window goes beside the pet: right, left, below, above, 12 px
// away, the first that lies wholly inside `available`; nothing when none
// does.
std::optional<QPoint> place_away_from(const QRect& pet, const QSize& window,
                                      const QRect& available);

class ModernSettingsDialog : public QDialog, public SaveGateHost {
    Q_OBJECT
  public:
    ModernSettingsDialog(std::shared_ptr<pet::ConfigView> config, QWidget* parent = nullptr,
                         SettingsDialogOptions options = {});
    ~ModernSettingsDialog() override;

    // A control by its attribute name; null when this run has none.
    template <class T>
    T* control(const QString& attribute) const {
        return findChild<T*>(attribute);
    }

    // Sets one dependency flag on each named row (missing rows are
    // skipped); a row is shown exactly when all its flags hold; the
    // sections and cards that hold the rows follow.
    void set_setting_rows_visible(const QStringList& keys, bool visible,
                                  const QString& dependency = QStringLiteral("parent"));
    bool select_page(const QString& label);
    void apply_selected_theme();
    // The menu actions the form enables now; handed to the layout editor.
    std::set<std::string> sync_menu_action_states();
    void on_clear_spawned_pets();
    void move_away_from_pet();
    ClickSoundPort& click_sound() const { return *options_.click_sound; }
    // Opens the per-animation click lines of the current character.
    void open_click_talk_bindings();

    // The save button: through the close gate, then closed as accepted.
    void save_and_exit();
    // The configuration was written outside the form (a reset): close
    // without writing the controls' older values over it.
    void close_after_external_write();
    void reject() override;
    const std::shared_ptr<pet::menu::AutostartPort>& autostart_port() const {
        return options_.autostart;
    }

    // The close gate's view of the window.
    bool write_config() override;
    void apply_autostart() override;
    std::shared_ptr<pet::ConfigView> gate_config() const override { return config; }
    const std::optional<pet::SaveFailure>& write_failure() const override { return write_failure_; }
    QWidget* gate_parent() override { return this; }
    bool session_ending() const override;

    std::shared_ptr<pet::ConfigView> config;
    bool include_ai;
    bool chat_build_capable;
    bool standalone;
    QString initial_page;
    QPushButton* save_exit_button = nullptr;
    QLineEdit* search_edit = nullptr;
    QLabel* search_status = nullptr;
    QListWidget* sidebar = nullptr;
    QLabel* version_footer = nullptr;
    QStackedWidget* pages = nullptr;
    std::set<std::string> menu_available_actions;
    std::set<std::string> menu_enabled_actions;
    QuickLaunchEditor* quick_launch_editor = nullptr;
    MenuLayoutEditor* menu_layout_editor = nullptr;
    DialoguePhraseControls* dialogue = nullptr;
    // Null where the watcher cannot run or AI is absent.
    ProactiveScreenControls* proactive = nullptr;
    // Null without AI; hidden once its rows are placed in the domain.
    AiSettingsPage* ai_page = nullptr;
    bool harness_desktop_available = false;
    bool hotkeys_supported = false;
    std::shared_ptr<pet::platform::FpsPermission> fps_permission;
    // Save steps of pages other parts of the program add, by step name.
    std::map<std::string, FormPageStep> page_steps;
    QPushButton* reset_defaults_btn = nullptr;
    QPushButton* reset_global_defaults_btn = nullptr;
    // Whether the system autostart entry existed when the window opened.
    bool autostart_initial = false;
    // Set by the domain rebuild: rows no domain claimed, and the two
    // folded groups of the automation domain.
    std::vector<QPointer<SettingRow>> leftover_rows;
    QPointer<CollapsibleGroup> dialogue_phrases_box;
    QPointer<CollapsibleGroup> agent_link_box;
    SettingsSearch* search = nullptr;
    ModifiedMarks* default_marks = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void build_frame();
    void build_pages();
    void rebuild_domain_navigation();
    void wire_dependencies();
    void apply_dependencies();
    void update_island_controls(bool on);
    void update_island_icon_controls(bool on);
    void update_island_info_controls(bool on);
    void update_island_custom_text();
    void update_egg_controls(bool on);
    void update_collision_controls(bool on);
    void update_collision_sound_controls(bool on);
    void update_translucency_controls(bool on);
    void update_spawn_size_controls(bool inherit);
    void update_agent_sound_controls(bool on);
    void update_agent_sound_subcontrols();
    void apply_agent_sound_enabled_now(bool checked);
    void populate_menu_fonts();
    void apply_window_scope_rows();
    void apply_theme(const QString& theme);
    bool checked(const QString& attribute) const;

    SettingsDialogOptions options_;
    RowContext context_;
    std::unique_ptr<SettingsPageList> page_list_;
    bool positioned_away_ = false;
    bool initial_focus_assigned_ = false;
    bool menu_fonts_populated_ = false;
    FormBaseline baseline_;
    std::optional<pet::SaveFailure> write_failure_;
    std::vector<QPointer<SettingRow>> search_rows_;
};

}  // namespace pet::settings
