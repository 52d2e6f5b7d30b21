// The modern chat window's wallpaper: what the configuration asks for, the
// accent and translucent style rules it brings, and its painting behind the
// inner panel with the scaled copy kept per target size.
#pragma once

#include <string>

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include "pet/base/json_dialect.h"
#include "pet/base/setting_reader.h"
#include "pet/chat_windows/chat_themes.h"

class QPainter;

namespace pet::chat_windows::modern {

// The inner panel's rounded corners, which the wallpaper follows.
inline constexpr double WALLPAPER_CORNER_RADIUS = 20.0;

class ChatWallpaper {
  public:
    // Reads the background value, its opacity and fill mode, resolves the
    // picture and drops the scaled copy (the window's style step).
    void resolve(const SettingReader& get);
    // The same with the picture already at hand (a null one for none).
    void resolve(const std::string& value, QPixmap picture, std::int64_t opacity_percent,
                 FillMode fill_mode);

    bool shown() const { return !picture_.isNull(); }
    const ChatTheme* theme() const { return theme_; }
    // The window's accent: a built-in theme's own accent while its picture
    // shows, else the character's.
    QString accent(const QString& base_accent) const;
    // The rules appended to the style sheet: the translucent overlay for the
    // accent and the configured card opacity; empty without a wallpaper.
    QString style_overlay(const QString& base_accent, const SettingReader& get) const;

    // Paints the wallpaper into the inner panel's rectangle: white under a
    // rounded clip, the picture at its opacity with the crop or theme focus
    // in view, then a built-in theme's scrim. Nothing without a wallpaper.
    void paint(QPainter& painter, const QRect& target, const pet::json::Json& crops);
    // Reads chat_bg_crops through `get`.
    void paint(QPainter& painter, const QRect& target, const SettingReader& get);

    // How often a scaled copy was made (a new size or after resolving).
    int scale_count() const { return scale_count_; }

  private:
    std::string value_;
    QPixmap picture_;
    const ChatTheme* theme_ = nullptr;
    double opacity_ = 1.0;
    FillMode fill_mode_ = FillMode::Cover;
    QPixmap scaled_;
    QSize scaled_for_;
    int scale_count_ = 0;
};

}  // namespace pet::chat_windows::modern
