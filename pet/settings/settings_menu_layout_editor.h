// The editor of the pet's context menu layout: an editable tree of the
// menu (hide, reorder, one level of submenus, aliases, icons, separators,
// drag) beside a live preview of the menu it resolves to. It holds a
// working copy only; the settings window stores `value()` when it saves.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QtCore/QPersistentModelIndex>
#include <QtWidgets/QWidget>

#include "pet/base/json_dialect.h"

class QBoxLayout;
class QGridLayout;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace pet::settings {

class SettingsMenuButton;
class SettingsPopupAction;
class SettingsPopupMenu;

inline constexpr int MENU_EDITOR_WIDE_MIN = 760;
inline constexpr int MENU_EDITOR_MEDIUM_MIN = 600;

// "wide", "medium" or "compact" for the editor's width.
QString menu_editor_layout_mode(int width);
// The editor's minimum height in a window of `window_height`.
int menu_editor_minimum_height(const QString& mode, int window_height);

class MenuLayoutEditor : public QWidget {
    Q_OBJECT
  public:
    using ActionIds = std::set<std::string>;

    // A layout of no value shows the default layout. Without an available
    // set every registered action is available; without an enabled set
    // every available one is enabled.
    explicit MenuLayoutEditor(const pet::json::Json& layout, QWidget* parent = nullptr,
                              std::optional<ActionIds> available = std::nullopt,
                              std::optional<ActionIds> enabled = std::nullopt);

    // The tree as a user layout document.
    pet::json::Json value() const;
    void set_layout(const pet::json::Json& layout);
    void set_enabled_actions(const ActionIds& enabled);
    void reset_default();
    // Null when the action is not in the tree.
    QTreeWidgetItem* item_for_action(const std::string& action_id) const;

    // The commands in programmatic form; an unknown action does nothing.
    void set_item_alias(const std::string& action_id, const QString& alias);
    void set_item_icon(const std::string& action_id, const QString& icon_name);
    bool set_item_file_icon(const std::string& action_id, const QString& path,
                            const QString& display = QStringLiteral("contain"));
    // Without an action: after the current item.
    void insert_separator(const std::string& after_action_id = {});

    // The toolbar's commands on the current item.
    void move_current(int step);
    // Null moves to the end of the root list.
    void move_current_to(QTreeWidgetItem* submenu);
    void create_submenu();
    void rename_current();
    void choose_builtin_icon();
    void choose_image_icon();
    void set_current_display(const QString& display);
    void restore_current_defaults();
    void delete_current_submenu();
    void delete_current_separator();

    QString layout_mode() const;

    QTreeWidget* tree;
    QTreeWidget* preview;
    QLabel* column_hint;
    SettingsMenuButton* sort_button;
    SettingsMenuButton* move_button;
    SettingsMenuButton* insert_button;
    SettingsMenuButton* custom_button;
    SettingsMenuButton* more_button;
    SettingsPopupAction* up_action;
    SettingsPopupAction* down_action;
    SettingsPopupMenu* move_menu;
    SettingsPopupAction* new_submenu_action;
    SettingsPopupAction* separator_action;
    SettingsPopupAction* alias_action;
    SettingsPopupAction* builtin_icon_action;
    SettingsPopupAction* file_icon_action;
    SettingsPopupMenu* display_menu;
    SettingsPopupAction* contain_action;
    SettingsPopupAction* cover_action;
    SettingsPopupAction* restore_item_action;
    SettingsPopupAction* delete_submenu_action;
    SettingsPopupAction* delete_separator_action;
    SettingsPopupAction* reset_layout_action;

  signals:
    void changed();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void build_toolbar();
    void build_popups();
    void rebuild_move_menu();
    void update_commands();
    void apply_layout_mode();
    void refresh();
    void schedule_refresh();
    void flush_drop();
    void restyle_all();
    // Runs an edit of the tree without the drag bookkeeping, then refreshes.
    void edit(const std::function<void()>& change);
    std::set<std::string> used_ids() const;
    std::vector<QTreeWidgetItem*> all_items() const;
    QString apply_file_icon(QTreeWidgetItem* item, const QString& path, const QString& display);
    void apply_icon_name(QTreeWidgetItem* item, const QString& name);
    void place_separator_after(QTreeWidgetItem* anchor);

    ActionIds available_;
    ActionIds enabled_;
    QBoxLayout* body_ = nullptr;
    QGridLayout* toolbar_ = nullptr;
    QWidget* tree_panel_ = nullptr;
    QWidget* preview_panel_ = nullptr;
    QString mode_;
    bool editing_ = false;
    bool refresh_pending_ = false;
    std::vector<QPersistentModelIndex> emptied_;
};

}  // namespace pet::settings
