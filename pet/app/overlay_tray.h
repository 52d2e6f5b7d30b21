// The overlay's one tray icon and its menu (process-wide entries, one
// submenu per living pet, two switches and quit), and the recovery window
// that stands in where the desktop has no tray area or no pet could be
// shown. Every entry but quit acts only after the whole menu tree closed.
// The menu is rebuilt each time it opens, so the pet list, the spawn label
// and the check marks are those of that moment; building or opening it
// writes nothing. GUI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class QWidget;

namespace pet::overlay {
class OverlayShell;
}  // namespace pet::overlay

namespace pet::app {

inline constexpr int TRAY_ICON_POLL_MS = 500;
inline constexpr int TRAY_ICON_POLL_BUDGET = 20;
inline constexpr int TRAY_ICON_SLOW_POLL_MS = 5000;
inline constexpr char TRAY_TOOLTIP[] = "kyv-pet (overlay)";
inline constexpr char RECOVERY_WINDOW_TITLE[] = "桌宠恢复";
inline constexpr char RECOVERY_SPAWN_LABEL[] = "生成 / 恢复桌宠";
inline constexpr char RECOVERY_SHOW_LABEL[] = "显示桌宠";

// One pet as the tray lists it.
struct TrayPet {
    int slot = 0;
    bool visible = true;
};

// What the tray menu shows, taken when it opens.
struct TrayMenuModel {
    // The main pet first (slot 0), then the spawned pets in spawn order.
    std::vector<TrayPet> pets;
    QString slot0_diagnosis;
    bool mouse_through = false;
    bool autostart = false;
};

// What the entries do; the pet's slot identifies it.
struct TrayMenuCommands {
    std::function<void()> toggle_visible;
    std::function<void(int slot)> go_default_corner;  // -1: the main pet
    std::function<void()> spawn_pet;
    std::function<void()> clear_spawned_pets;
    std::function<void(int slot, bool visible)> set_pet_visible;
    std::function<void(int slot)> exit_pet;
    std::function<void()> open_settings;
    std::function<void(bool on)> set_mouse_through;
    std::function<void(bool on)> set_autostart;
    std::function<void()> quit;
};

// Fills an empty menu with the tray's entries for `model`.
void build_tray_menu(QMenu* menu, const TrayMenuModel& model, const TrayMenuCommands& commands);

struct OverlayTrayDeps {
    // The data directory the recovery window opens.
    std::filesystem::path config_dir;
    std::function<QString()> slot0_diagnosis;
    std::function<bool()> mouse_through;
    std::function<void(bool)> set_mouse_through;
    std::function<bool()> autostart;
    std::function<void(bool)> set_autostart;
    std::function<void(const std::string& identity)> open_settings;
    std::function<void()> quit;
    // Whether the desktop has a tray area; by default Qt's answer.
    std::function<bool()> tray_available;
    // A notice through the desktop's notification service; false where
    // none runs. By default the session bus's.
    std::function<bool(const QString& title, const QString& text)> desktop_notify;
};

class OverlayTray : public QObject {
    Q_OBJECT

  public:
    OverlayTray(overlay::OverlayShell& shell, OverlayTrayDeps deps, QObject* parent = nullptr);
    ~OverlayTray() override;

    // The tray icon where the desktop has a tray area, else the recovery
    // window; then the icon poll. Once.
    void start();
    bool has_tray() const { return tray_ != nullptr; }
    QSystemTrayIcon* tray() const { return tray_; }
    // Shows the recovery window (made once); without `force` only where
    // the desktop has no tray area.
    void ensure_recovery_entry(bool force = false);
    QWidget* recovery_window() const;
    // Opens the data directory with the desktop's file browser.
    bool open_config_dir() const;
    TrayMenuModel model() const;
    TrayMenuCommands commands();

  private:
    void rebuild_menu();
    // The user hid the pets (not a full-screen program): the recovery
    // window's first button shows them instead of spawning one more.
    bool pets_hidden_by_user() const;
    void refresh_recovery_button();
    // A notice no pet could show: a desktop notification, else the
    // recovery window's text.
    void show_unseen_notice(const QString& notice);
    bool refresh_icon_once();
    void poll_icon();

    overlay::OverlayShell& shell_;
    OverlayTrayDeps deps_;
    bool started_ = false;
    QSystemTrayIcon* tray_ = nullptr;
    std::unique_ptr<QMenu> menu_;
    QTimer icon_poll_;
    int icon_polls_ = 0;
    QPointer<QWidget> recovery_;
    QPointer<QLabel> recovery_label_;
    QPointer<QPushButton> recovery_spawn_;
};

}  // namespace pet::app
