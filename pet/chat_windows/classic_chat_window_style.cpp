#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>

#include "pet/base/program_assets.h"
#include "pet/chat_windows/bubble_texts.h"
#include "pet/chat_windows/chat_background.h"
#include "pet/chat_windows/chat_character_look.h"
#include "pet/chat_windows/classic_chat_window.h"
#include "pet/chat_windows/classic_message_bubble.h"
#include "pet/chat_windows/classic_overlay.h"
#include "pet/chat_windows/classic_timeline.h"
#include "pet/config/config_view.h"
#include "pet/config/typed_config_read.h"
#include "pet/config_schema/chat_window_keys.h"

// The classic window's look: the character's name and accent, the style
// sheet with the wallpaper's overlay, the readable session list and the
// wallpaper behind the panel.
namespace pet::chat_windows::classic {

namespace {

namespace keys = config::keys;

QString to_q(const std::string& text) {
    return QString::fromStdString(text);
}

QString legacy_styles_path() {
    return QString::fromStdString((program_assets_dir() / "chat" / "legacy_styles.qss").string());
}

QPalette readable_palette(QPalette palette) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(group, role, QColor(0x1f, 0x29, 0x37));
    }
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x9c, 0xa3, 0xaf));
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
            palette.setColor(group, role, Qt::white);
        palette.setColor(group, QPalette::Highlight, QColor(0xe7, 0xf1, 0xff));
        palette.setColor(group, QPalette::HighlightedText, QColor(0x1f, 0x29, 0x37));
    }
    return palette;
}

}  // namespace

void ChatWindow::apply_character_theme() {
    const ChatCharacterLook look = chat_character_look(character_id_);
    character_name_ = look.name;
    base_accent_ = look.accent;
    accent_ = base_accent_;
    title_label_->setText(character_name_ + QStringLiteral(" · AI 对话"));
    avatar_label_->setText(modern::avatar_initial(character_id_));
    avatar_label_->setStyleSheet(avatar_badge_style(accent_, avatar_label_->width()));
}

void ChatWindow::apply_style() {
    QFile file(legacy_styles_path());
    if (file.open(QIODevice::ReadOnly)) {
        QString sheet = QString::fromUtf8(file.readAll());
        const std::string value = read_setting(*config_, keys::CHAT_BACKGROUND);
        const std::string trimmed = to_q(value).trimmed().toStdString();
        wallpaper_.resolve(trimmed, resolve_bg_pixmap(trimmed),
                           read_setting(*config_, keys::CHAT_BACKGROUND_OPACITY),
                           fill_mode_from_text(read_setting(*config_, keys::CHAT_BACKGROUND_FILL)));
        const bool wallpaper = wallpaper_.shown();
        panel_->setAttribute(Qt::WA_StyledBackground, !wallpaper);
        panel_->setAutoFillBackground(false);
        for (QWidget* pane : timeline_->background_panes())
            pane->setAutoFillBackground(!wallpaper);
        if (wallpaper) {
            const ChatTheme* theme = wallpaper_.theme();
            const std::string accent =
                theme ? std::string(theme->accent) : base_accent_.toStdString();
            accent_ = to_q(accent);
            sheet += build_overlay_qss(accent, theme != nullptr && theme->dark);
        } else {
            accent_ = base_accent_;
        }
        sheet.replace(QStringLiteral("@ACCENT@"), accent_);
        setStyleSheet(sheet);
    }
    avatar_label_->setStyleSheet(avatar_badge_style(accent_, avatar_label_->width()));
    apply_readable_palettes();
    for (MessageBubble* bubble : timeline_->bubbles())
        style_avatar(bubble);
    update();
}

void ChatWindow::apply_readable_palettes() {
    for (QWidget* widget :
         {static_cast<QWidget*>(session_combo_), static_cast<QWidget*>(session_combo_->view())}) {
        widget->setPalette(readable_palette(widget->palette()));
        widget->setAutoFillBackground(true);
    }
    for (int i = 0; i < session_combo_->count(); ++i)
        session_combo_->setItemData(i, QColor(0x1f, 0x29, 0x37), Qt::ForegroundRole);
}

void ChatWindow::style_avatar(MessageBubble* bubble) const {
    const QString colour = bubble->role() == QLatin1String("assistant")
                               ? accent_
                               : QString::fromLatin1(CLASSIC_USER_AVATAR_COLOUR);
    bubble->avatar()->setStyleSheet(avatar_badge_style(colour, bubble->avatar()->width()));
}

void ChatWindow::paintEvent(QPaintEvent* event) {
    if (!wallpaper_.shown()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    wallpaper_.paint(painter, panel_->geometry(), reader());
}

}  // namespace pet::chat_windows::classic
