#include "pet/chat_windows/modern_chat_wallpaper.h"

#include <algorithm>
#include <utility>

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include "pet/chat_windows/chat_background.h"
#include "pet/config_schema/typed_read.h"

namespace pet::chat_windows::modern {

namespace {

using pet::config::read_setting;
namespace keys = pet::config::keys;

constexpr std::string_view CROPS_KEY = "chat_bg_crops";

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

void ChatWallpaper::resolve(const SettingReader& get) {
    const std::string value = trimmed(read_setting(get, keys::MODERN_CHAT_BACKGROUND));
    resolve(value, resolve_bg_pixmap(value),
            read_setting(get, keys::MODERN_CHAT_BACKGROUND_OPACITY),
            fill_mode_from_text(read_setting(get, keys::MODERN_CHAT_BACKGROUND_FILL)));
}

void ChatWallpaper::resolve(const std::string& value, QPixmap picture, std::int64_t opacity_percent,
                            FillMode fill_mode) {
    value_ = trimmed(value);
    picture_ = value_.empty() ? QPixmap() : std::move(picture);
    theme_ = theme_of_background(value_);
    opacity_ = static_cast<double>(std::clamp<std::int64_t>(opacity_percent, 10, 100)) / 100.0;
    fill_mode_ = fill_mode;
    scaled_ = QPixmap();
    scaled_for_ = QSize();
}

QString ChatWallpaper::accent(const QString& base_accent) const {
    if (shown() && theme_) {
        return QString::fromUtf8(theme_->accent.data(),
                                 static_cast<qsizetype>(theme_->accent.size()));
    }
    return base_accent;
}

QString ChatWallpaper::style_overlay(const QString& base_accent, const SettingReader& get) const {
    if (!shown()) {
        return {};
    }
    return build_modern_custom_overlay_qss(accent(base_accent),
                                           read_setting(get, keys::MODERN_CHAT_CARD_OPACITY));
}

void ChatWallpaper::paint(QPainter& painter, const QRect& target, const SettingReader& get) {
    if (!shown()) {
        return;
    }
    const pet::json::Json& fallback = pet::config::setting_default(CROPS_KEY);
    paint(painter, target, get ? get(CROPS_KEY, fallback) : fallback);
}

void ChatWallpaper::paint(QPainter& painter, const QRect& target, const pet::json::Json& crops) {
    if (!shown() || target.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(target), WALLPAPER_CORNER_RADIUS, WALLPAPER_CORNER_RADIUS);
    painter.setClipPath(clip);
    painter.fillRect(target, Qt::white);
    if (scaled_.isNull() || scaled_for_ != target.size()) {
        scaled_ = scale_background_pixmap(picture_, target.width(), target.height(), fill_mode_);
        scaled_for_ = target.size();
        ++scale_count_;
    }
    const FocusBox focus = background_focus_rect(theme_, crops, value_);
    const DrawOffset at =
        background_draw_offset(target.x(), target.y(), target.width(), target.height(),
                               scaled_.width(), scaled_.height(), focus, fill_mode_);
    painter.setOpacity(opacity_);
    painter.drawPixmap(at.x, at.y, scaled_);
    painter.setOpacity(1.0);
    if (theme_) {
        const Rgba scrim = scrim_rgba(theme_);
        painter.fillRect(target, QColor(scrim.r, scrim.g, scrim.b, scrim.a));
    }
    painter.restore();
}

}  // namespace pet::chat_windows::modern
