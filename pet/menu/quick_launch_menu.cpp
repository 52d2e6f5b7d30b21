#include "pet/menu/quick_launch_menu.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include <QtGui/QAction>
#include <QtGui/QBitmap>
#include <QtGui/QPainter>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QMenu>

#include "pet/base/image_bounds.h"
#include "pet/base/logging.h"
#include "pet/base/web_addresses.h"
#include "pet/menu/icon_surface.h"
#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_host.h"
#include "pet/menu/pet_pixmap_icon.h"
#include "pet/menu/quick_launch_launcher.h"
#include "pet/menu/user_file_check.h"
#include "pet/menu/vector_icons.h"

namespace pet::menu {
namespace {

QString text_of(const Json& item, const char* name) {
    const auto it = item.find(name);
    return it != item.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

Json default_quick_apps() {
    return Json::array(
        {Json{{"name", "默认浏览器"}, {"path", ""}, {"kind", DEFAULT_BROWSER_KIND}}});
}

// Kept for the life of the process: the platform is asked once per entry.
std::map<std::pair<QString, QString>, QIcon>& icon_cache() {
    static std::map<std::pair<QString, QString>, QIcon> cache;
    return cache;
}

void report_failure(const QuickLaunchEntry& entry, const QString& reason,
                    const std::function<bool(const QString&, int)>& say) {
    pet::log::warning(QStringLiteral("快捷启动失败: %1 (%2): %3")
                          .arg(entry.name, entry.path, reason)
                          .toStdString());
    if (say) {
        say(QStringLiteral("快捷启动失败：%1").arg(entry.name), QUICK_LAUNCH_FAILURE_BUBBLE_MS);
    }
}

}  // namespace

std::vector<QuickLaunchEntry> quick_apps_from(const Json& value) {
    std::vector<QuickLaunchEntry> entries;
    if (!value.is_array()) {
        return entries;
    }
    for (const Json& item : value) {
        if (item.is_object()) {
            entries.push_back(
                {text_of(item, "name"), text_of(item, "path"), text_of(item, "kind")});
        }
    }
    return entries;
}

std::vector<QuickLaunchEntry> configured_quick_apps(MenuConfigView& config) {
    return quick_apps_from(config.get(QUICK_LAUNCH_APPS_KEY, default_quick_apps()));
}

QMenu* add_quick_launch_menu(QMenu* menu, MenuHost& host) {
    const std::vector<QuickLaunchEntry> entries = configured_quick_apps(host.cfg());
    QMenu* submenu = add_submenu(menu, QStringLiteral("快捷启动"), QStringLiteral("application"));
    if (entries.empty()) {
        submenu->addAction(QStringLiteral("尚未配置快捷项"))->setEnabled(false);
        return submenu;
    }
    const QString browser_home = QString::fromStdString(web_address(
        host.cfg().get(std::string(WEB_ADDRESSES_KEY), Json::object()), BROWSER_HOME_FIELD));
    for (const QuickLaunchEntry& entry : entries) {
        QAction* action =
            submenu->addAction(quick_app_icon(submenu, entry),
                               entry.name.isEmpty() ? QStringLiteral("应用") : entry.name);
        action->setProperty(CLOSE_ON_TRIGGER_PROPERTY, true);
        connect_action(action, [entry, browser_home, say = host.show_bubble] {
            const QuickLaunchOutcome outcome = launch_quick_app(entry, browser_home);
            if (!outcome.launched) {
                report_failure(entry, outcome.failure, say);
            }
        });
    }
    return submenu;
}

QIcon quick_app_icon(QMenu* menu, const QuickLaunchEntry& entry) {
    const auto key = std::make_pair(entry.kind, entry.path);
    auto& cache = icon_cache();
    if (const auto it = cache.find(key); it != cache.end()) {
        return it->second;
    }
    QIcon icon;
    if (entry.kind == QLatin1String(DEFAULT_BROWSER_KIND)) {
        icon = vector_menu_icon(menu, QStringLiteral("web"));
    } else {
        QIcon system;
        // The platform may read the file's head to learn its type; any
        // size is fine for that, but not a FIFO or a device.
        if (!entry.path.isEmpty() &&
            look_at_user_file(entry.path, std::numeric_limits<std::size_t>::max(), true) !=
                UserFileLook::refused) {
            static const QFileIconProvider provider;
            system = provider.icon(QFileInfo(entry.path));
        }
        icon = system.isNull() ? vector_menu_icon(menu, QStringLiteral("application"))
                               : fitted_application_icon(system, QUICK_LAUNCH_ICON_SIZE, menu);
    }
    cache.emplace(key, icon);
    return icon;
}

QIcon fitted_application_icon(const QIcon& icon, int size, QWidget* widget) {
    if (icon.isNull()) {
        return icon;
    }
    const qreal ratio = std::max<qreal>(1.0, icon_pixel_ratio(widget));
    const int render = std::max(32, int(std::nearbyint(size * ratio * 2)));
    QPixmap source = icon.pixmap(QSize(render, render), 1.0);
    source.setDevicePixelRatio(1.0);
    const QImage image = source.toImage();
    const std::optional<QRect> box = opaque_pixel_box(image);
    if (!box) {
        return icon;
    }
    const int side = std::max(1, int(std::nearbyint(size * ratio)));
    QPixmap canvas(side, side);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawImage(QRectF(0.5, 0.5, size - 1.0, size - 1.0), image, QRectF(*box));
    }
    return QIcon(canvas);
}

}  // namespace pet::menu
