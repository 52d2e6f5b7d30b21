#include "pet/app/application_icon.h"

#include <QGuiApplication>
#include <QPointer>
#include <QString>

#include <system_error>

#include "pet/base/program_assets.h"

namespace pet::app {

std::vector<std::filesystem::path> application_icon_candidates() {
    return {program_assets_dir() / APPLICATION_ICON_FILE};
}

QIcon load_application_icon() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return {};
    }
    static QPointer<QCoreApplication> cached_for;
    static QIcon cached;
    if (cached_for && cached_for == QCoreApplication::instance()) {
        return cached;
    }
    for (const std::filesystem::path& path : application_icon_candidates()) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) {
            continue;
        }
        QIcon icon(QString::fromStdString(path.string()));
        // A truncated or foreign file gives an icon without any size.
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) {
            cached_for = QCoreApplication::instance();
            cached = icon;
            return icon;
        }
    }
    return {};
}

}  // namespace pet::app
