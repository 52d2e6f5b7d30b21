#include "pet/menu/menu_leaf_pet_controls.h"

#include <cmath>
#include <optional>

#include <QtGui/QActionGroup>
#include <QtWidgets/QMenu>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/base/pet_scale.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/leaf_icon_name.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/menu_services.h"
#include "pet/menu/modern_menu_style.h"
#include "pet/menu/pet_pixmap_icon.h"

namespace pet::menu {

namespace {

constexpr char DEFAULT_CHARACTER[] = "vurodadu";
constexpr int AUTOSTART_NOTICE_MS = 6000;
constexpr int RENAMED_NOTICE_MS = 3200;

// The character the pet wears, as its configuration names it.
QString current_character(MenuHost& host) {
    const Json stored = host.cfg().get("character", DEFAULT_CHARACTER);
    return stored.is_string() && !stored.get<std::string>().empty()
               ? QString::fromStdString(stored.get<std::string>())
               : QString::fromLatin1(DEFAULT_CHARACTER);
}

// The user's alias, else the catalogue's name.
QString character_label(MenuHost& host, const QString& id) {
    const QString alias = host.cfg().character_alias(id);
    if (!alias.isEmpty()) {
        return alias;
    }
    const auto& characters = menu_services().characters;
    return characters ? characters->display_name(id) : id;
}

bool config_flag(MenuHost& host, const char* key, bool fallback) {
    return config::is_truthy(host.cfg().get(key, fallback));
}

// A check entry: the state is set before the connection, so building never
// fires it; toggling acts at once and the menu stays open.
QAction* add_check(QMenu* menu, const QString& text, const QString& icon, bool checked,
                   std::function<void(bool)> on_toggle) {
    QAction* action = add_action(menu, text, icon);
    action->setCheckable(true);
    action->setChecked(checked);
    if (on_toggle) {
        QObject::connect(action, &QAction::toggled, action, std::move(on_toggle));
    }
    return action;
}

QAction* add_choice(QMenu* submenu, QActionGroup* group, const QString& text, bool checked,
                    MenuCommand command, bool close_on_trigger) {
    QAction* action = add_action(submenu, text, {}, std::move(command), close_on_trigger);
    action->setCheckable(true);
    action->setChecked(checked);
    group->addAction(action);
    return action;
}

QActionGroup* exclusive_group(QMenu* submenu) {
    auto* group = new QActionGroup(submenu);
    group->setExclusive(true);
    return group;
}

}  // namespace

QString speed_label(double value) {
    QString text = QString::number(value, 'f', 2);
    while (text.endsWith(QLatin1Char('0')) && !text.endsWith(QLatin1String(".0"))) {
        text.chop(1);
    }
    return text + QLatin1Char('x');
}

QMenu* build_character_menu(QMenu* menu, MenuHost& host, bool icons) {
    QMenu* submenu =
        add_submenu(menu, QStringLiteral("切换角色"), leaf_icon_name(icons, "character"));
    QActionGroup* group = exclusive_group(submenu);
    const QString current = current_character(host);
    const auto& characters = menu_services().characters;
    const QStringList ids = characters ? characters->available_characters() : QStringList{current};
    for (const QString& id : ids) {
        add_choice(
            submenu, group, character_label(host, id), id == current,
            [&host, id] { host.request_switch_character(id); }, true);
    }
    if (host.rename_character) {
        submenu->addSeparator();
        add_action(submenu, QStringLiteral("重命名当前角色…"), {}, host.rename_character, true);
    }
    return submenu;
}

void rename_current_character(MenuHost& host) {
    const QString id = current_character(host);
    dialogs::TextRequest request;
    request.parent = host.dialog_parent();
    request.title = QStringLiteral("重命名角色");
    request.label = QStringLiteral("给 %1 起个名字（留空恢复默认）：").arg(id);
    request.initial = character_label(host, id);
    const std::optional<QString> name = dialogs::dialog_presenter().ask_text(request);
    if (!name) {
        return;
    }
    host.cfg().set_character_alias(id, *name);
    if (host.show_bubble) {
        host.show_bubble(QStringLiteral("角色名：") + character_label(host, id), RENAMED_NOTICE_MS);
    }
}

QMenu* build_speed_menu(QMenu* menu, MenuHost& host, bool icons) {
    QMenu* submenu = add_submenu(menu, QStringLiteral("播放速率"), leaf_icon_name(icons, "speed"));
    QActionGroup* group = exclusive_group(submenu);
    const double current = host.playback_speed();
    bool matched = false;
    for (int tenths = 10; tenths <= 20; ++tenths) {
        matched = matched || std::abs(current - tenths / 10.0) <= SPEED_MATCH;
    }
    // A speed between the steps (set elsewhere) is shown as an entry of its
    // own, so the list never claims a speed the pet is not playing at.
    bool extra_placed = matched || !std::isfinite(current);
    const auto add_speed = [&](double value, bool checked) {
        add_choice(
            submenu, group, speed_label(value), checked,
            [&host, value] { host.set_playback_speed(value); }, false);
    };
    for (int tenths = 10; tenths <= 20; ++tenths) {
        const double value = tenths / 10.0;
        if (!extra_placed && current < value) {
            add_speed(current, true);
            extra_placed = true;
        }
        add_speed(value, std::abs(current - value) <= SPEED_MATCH);
    }
    if (!extra_placed) {
        add_speed(current, true);
    }
    return submenu;
}

QMenu* build_size_menu(QMenu* menu, MenuHost& host, bool icons) {
    QMenu* submenu = add_submenu(menu, QStringLiteral("大小"), leaf_icon_name(icons, "size"));
    QActionGroup* group = exclusive_group(submenu);
    const double current = host.scale();
    for (const double step : PET_SCALE_STEPS) {
        const QString label = QString::fromStdString(pet_scale_menu_label(step));
        add_choice(
            submenu, group, label, std::abs(current - step) <= SCALE_MATCH,
            [&host, step] { host.change_scale(step); }, false);
    }
    return submenu;
}

QAction* add_drag_physics(QMenu* menu, MenuHost& host, bool icons) {
    return add_check(menu, QStringLiteral("拖动物理"), leaf_icon_name(icons, "physics"),
                     host.drag_physics(), [&host](bool on) { host.set_drag_physics(on); });
}

QAction* add_no_move(QMenu* menu, MenuHost& host, bool icons) {
    return add_check(menu, QStringLiteral("不移动"), leaf_icon_name(icons, "pause"), host.no_move(),
                     [&host](bool on) { host.set_no_move(on); });
}

QAction* add_on_top(QMenu* menu, MenuHost& host, bool icons) {
    return add_check(menu, QStringLiteral("窗口置顶"), leaf_icon_name(icons, "pin"),
                     config_flag(host, "on_top", true), [&host](bool on) { host.set_on_top(on); });
}

QAction* add_edge_probe(QMenu* menu, MenuHost& host, bool icons) {
    return add_check(menu, QStringLiteral("边缘探头"), leaf_icon_name(icons, "corner"),
                     config_flag(host, "edge_probe_enabled", false),
                     [&host](bool on) { host.set_edge_probe_enabled(on); });
}

QAction* add_autostart(QMenu* menu, MenuHost& host, bool icons) {
    const auto autostart = menu_services().autostart;
    const bool registered = autostart && autostart->is_enabled();
    QAction* action = add_check(menu, QStringLiteral("开机自启"),
                                leaf_icon_name(icons, "autostart"), registered, {});
    QObject::connect(action, &QAction::toggled, action, [&host, action, autostart](bool on) {
        if (!autostart || !autostart->set_enabled(on)) {
            // The entry was not written: the mark shows the truth again and
            // the stored wish is left as it was.
            const QSignalBlocker blocker(action);
            action->setChecked(!on);
            log::warning(on ? "开机自启登记失败" : "开机自启移除失败");
            if (host.show_bubble) {
                host.show_bubble(on ? QStringLiteral("开机自启没能打开，系统没让人家登记自启项")
                                    : QStringLiteral("开机自启没能关闭，系统没让人家移除自启项"),
                                 AUTOSTART_NOTICE_MS);
            }
            return;
        }
        host.cfg().set("autostart_wanted", on);
        host.cfg().save();
    });
    return action;
}

QAction* add_agent_cost(QMenu* menu, MenuHost& host, bool icons) {
    return add_check(
        menu, QStringLiteral("显示本轮消费"), leaf_icon_name(icons, "balance"),
        config_flag(host, "agent_cost_enabled", false), [&host](bool on) {
            host.cfg().set("agent_cost_enabled", on);
            host.cfg().save();
            // The setting is stored already; a refresh that
            // fails only delays what the pet shows.
            for (const auto& refresh : {host.refresh_pet_settings, host.sync_optional_services}) {
                try {
                    if (refresh) {
                        refresh();
                    }
                } catch (const std::exception& error) {
                    log::debug(std::string("显示本轮消费刷新失败：") + error.what());
                }
            }
        });
}

QAction* add_return_corner(QMenu* menu, MenuHost& host, bool icons) {
    return add_action(menu, QStringLiteral("回到右下角"), leaf_icon_name(icons, "corner"),
                      [&host] { host.go_default_corner(); });
}

QAction* add_hide_pet(QMenu* menu, MenuHost& host, bool icons) {
    return add_action(
        menu, QStringLiteral("隐藏桌宠"), leaf_icon_name(icons, "hide"), [&host] { host.hide(); },
        true);
}

QAction* add_spawn_pet(QMenu* menu, MenuHost& host, bool) {
    if (!host.on_spawn_pet) {
        return nullptr;
    }
    QAction* action = add_action(menu, QStringLiteral("生小zu"), {}, host.on_spawn_pet, true);
    // The avatar belongs to the modern look whatever the icons flag says.
    if (menu->property(MENU_STYLE_PROPERTY).toString() == QLatin1String("modern")) {
        action->setIcon(pet_avatar_menu_icon(menu, host));
    }
    return action;
}

QAction* add_clear_spawned_pets(QMenu* menu, MenuHost& host, bool icons) {
    if (!host.on_clear_spawned_pets) {
        return nullptr;
    }
    return add_action(menu, QStringLiteral("退出子zu"), leaf_icon_name(icons, "clear"),
                      host.on_clear_spawned_pets, true);
}

QAction* add_golden_spin(QMenu* menu, MenuHost& host, bool icons) {
    return add_action(menu, QStringLiteral("黄金回旋"), leaf_icon_name(icons, "play"),
                      host.trigger_golden_spin, true);
}

QAction* add_quit(QMenu* menu, MenuHost& host, bool icons) {
    return add_action(
        menu, QStringLiteral("退出"), leaf_icon_name(icons, "exit"),
        [&host] { host.request_quit(); }, true);
}

}  // namespace pet::menu
