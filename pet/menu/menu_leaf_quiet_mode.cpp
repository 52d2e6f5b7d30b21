#include "pet/menu/menu_leaf_quiet_mode.h"

#include <QtWidgets/QMenu>

#include "pet/base/config_value_rules.h"
#include "pet/menu/leaf_icon_name.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/menu_services.h"

namespace pet::menu {

QString quiet_duration_label(int minutes) {
    if (minutes > 0 && minutes % 60 == 0) {
        return QString::number(minutes / 60) + QStringLiteral(" 小时");
    }
    return QString::number(minutes) + QStringLiteral(" 分钟");
}

QMenu* add_quiet_mode_menu(QMenu* menu, MenuHost& host, bool icons) {
    const auto quiet = menu_services().quiet;
    const bool active = quiet && quiet->manual_active();
    const QString remaining = active ? quiet->remaining_label() : QString();
    const int running_minutes = active ? quiet->started_minutes() : 0;
    const int default_minutes = config::normalize_quiet_minutes(
        host.cfg().get("quiet_minutes_default", config::DEFAULT_QUIET_MINUTES));

    QMenu* submenu = add_submenu(
        menu, active ? QStringLiteral("免打扰 · 剩余 ") + remaining : QStringLiteral("免打扰"),
        leaf_icon_name(icons, "pause"));
    for (const int minutes : config::QUIET_MINUTE_CHOICES) {
        QString label = quiet_duration_label(minutes);
        if (minutes == default_minutes) {
            label += QStringLiteral("（默认）");
        }
        if (active && minutes == running_minutes) {
            label += QStringLiteral(" · 进行中");
        }
        add_action(
            submenu, label, {},
            [quiet, minutes] {
                if (quiet) {
                    quiet->start(minutes);
                }
            },
            true);
    }
    submenu->addSeparator();
    QAction* end = add_action(
        submenu,
        active ? QStringLiteral("提前结束（剩余 ") + remaining + QStringLiteral("）")
               : QStringLiteral("提前结束"),
        {}, [&host] { end_quiet_mode(host); }, true);
    end->setEnabled(active);
    return submenu;
}

QStringList end_quiet_mode(MenuHost& host) {
    const auto quiet = menu_services().quiet;
    if (!quiet) {
        return {};
    }
    quiet->end_now();
    const std::optional<QStringList> report = quiet->take_report();
    if (!report) {
        return {};
    }
    if (report->isEmpty()) {
        quiet->ack_report();
        return {};
    }
    // Undelivered reminders stay held for the do-not-disturb ticker.
    if (host.report_quiet_summary && host.report_quiet_summary(*report)) {
        quiet->ack_report();
    }
    return *report;
}

}  // namespace pet::menu
