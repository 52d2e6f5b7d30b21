#include "pet/chat_windows/chat_background.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include "pet/base/program_assets.h"

namespace pet::chat_windows {

namespace {

QString trimmed(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())).trimmed();
}

QString expand_home(const QString& path) {
    if (path == "~") {
        return QDir::homePath();
    }
    if (path.startsWith("~/")) {
        return QDir::homePath() + path.mid(1);
    }
    return path;
}

QPixmap read_picture(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return QPixmap::fromImage(reader.read());
}

}  // namespace

QPixmap resolve_background_pixmap(std::string_view value) {
    return resolve_background_pixmap_in(pet::program_assets_dir(), value);
}

QPixmap resolve_background_pixmap_in(const std::filesystem::path& assets, std::string_view value) {
    const QString text = trimmed(value);
    if (text.isEmpty()) {
        return {};
    }
    const QString prefix = QString::fromUtf8(
        BUILTIN_BACKGROUND_PREFIX.data(), static_cast<qsizetype>(BUILTIN_BACKGROUND_PREFIX.size()));
    if (text.startsWith(prefix)) {
        const ChatTheme* theme = get_theme(text.mid(prefix.size()).toStdString());
        if (!theme) {
            return {};
        }
        const std::filesystem::path file = assets / "chat" / std::string(theme->file);
        return read_picture(QString::fromStdString(file.string()));
    }
    return read_picture(expand_home(text));
}

QPixmap scale_background_pixmap(const QPixmap& pixmap, int width, int height, FillMode fill_mode) {
    if (pixmap.isNull()) {
        return {};
    }
    const QSize target(std::max(width, 1), std::max(height, 1));
    const Qt::AspectRatioMode aspect = fill_mode == FillMode::Contain ? Qt::KeepAspectRatio
                                       : fill_mode == FillMode::Stretch
                                           ? Qt::IgnoreAspectRatio
                                           : Qt::KeepAspectRatioByExpanding;
    return pixmap.scaled(target, aspect, Qt::SmoothTransformation);
}

QString build_modern_custom_overlay_qss(const QString& accent, std::int64_t card_opacity) {
    const int alpha = modern_card_alpha(card_opacity);
    return QStringLiteral(
               "\nQFrame#phone-shell, QFrame#chat-main { background: transparent; }\n"
               "QFrame#deepseek-sidebar { background: rgba(248, 250, 253, 218); }\n"
               "QFrame#chat-main-header { background: rgba(255, 255, 255, 218); }\n"
               "QScrollArea#message-scroll, QScrollArea#message-scroll > "
               "QWidget#qt_scrollarea_viewport, QWidget#message-view, "
               "QWidget#message-timeline { background: transparent; }\n"
               "QFrame#floating-composer { background: transparent; }\n"
               "QFrame#message-bubble { background: transparent; }\n"
               "QFrame#message-surface { padding: 12px 16px; border: 1px solid rgba(255, 255, "
               "255, 150); border-radius: 12px; background: rgba(255, 255, 255, %1); }\n"
               "QFrame#message-surface[role=\"user\"] { background: rgba(235, 242, 252, %1); }\n"
               "QFrame#message-surface[state=\"error\"] { border-color: rgba(225, 97, 86, 185); "
               "background: rgba(255, 239, 237, %1); }\n"
               "QFrame#chat-composer { background: rgba(255, 255, 255, 232); border-color: %2; "
               "}\n")
        .arg(alpha)
        .arg(accent);
}

}  // namespace pet::chat_windows
