#include "pet/chat_windows/classic_overlay.h"

#include <cmath>

#include <QColor>

namespace pet::chat_windows {

namespace {

constexpr double TITLE_START_MIX = 0.18;
constexpr double TITLE_END_MIX = 0.48;

constexpr char LIGHT_TEMPLATE[] = R"(
QDialog#chat-window { background: transparent; }
QFrame#phone-shell { background: transparent; border: none; }
QFrame#chat-title-bar {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 {title0}, stop:1 {title1});
    border-bottom: 3px solid {accent};
}
QFrame#chat-context-bar {
    background: rgba(255, 250, 242, 200);
    border-bottom: 1px solid rgba(240, 226, 208, 160);
}
QScrollArea#message-scroll, QWidget#qt_scrollarea_viewport, QWidget#message-view, QWidget#message-timeline {
    background: transparent;
}
QFrame#chat-composer {
    background: rgba(255, 250, 242, 200);
    border-top: 1px solid rgba(240, 226, 208, 160);
}
QFrame#message-bubble { background: rgba(255, 255, 255, 216); }
QPlainTextEdit#chat-input { background: rgba(255, 255, 255, 226); }
)";

constexpr char DARK_TEMPLATE[] = R"(
QDialog#chat-window { background: transparent; }
QFrame#phone-shell { background: transparent; border: none; }
QFrame#chat-context-bar {
    background: rgba(16, 21, 38, 205);
    border-bottom: 1px solid rgba(90, 110, 160, 90);
}
QScrollArea#message-scroll, QWidget#qt_scrollarea_viewport, QWidget#message-view, QWidget#message-timeline {
    background: transparent;
}
QFrame#chat-composer {
    background: rgba(16, 21, 38, 205);
    border-top: 1px solid rgba(90, 110, 160, 90);
}
QFrame#message-bubble { background: rgba(28, 34, 56, 220); }
QFrame#chat-title-bar {
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #161c34, stop:1 #232c4e);
    border-bottom: 3px solid {accent};
}
QPlainTextEdit#chat-input {
    background: rgba(22, 27, 46, 225);
    color: #e8ecf8;
    border: 1px solid rgba(90, 110, 160, 110);
}
QLabel#bubble-body { color: #e8ecf8; }
QLabel#bubble-meta { color: #8a94b8; }
QLabel#provider-label, QLabel#context-caption, QLabel#composer-hint { color: #8a94b8; }
)";

QString text_of(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int mix_channel(int channel, double fraction) {
    // nearbyint under the default rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(channel + (255 - channel) * fraction));
}

}  // namespace

QString mix_towards_white(std::string_view accent, double fraction) {
    const QColor colour(text_of(accent));
    return QStringLiteral("#%1%2%3")
        .arg(mix_channel(colour.red(), fraction), 2, 16, QLatin1Char('0'))
        .arg(mix_channel(colour.green(), fraction), 2, 16, QLatin1Char('0'))
        .arg(mix_channel(colour.blue(), fraction), 2, 16, QLatin1Char('0'));
}

QString build_overlay_qss(std::string_view accent, bool dark) {
    QString sheet = QString::fromLatin1(dark ? DARK_TEMPLATE : LIGHT_TEMPLATE);
    sheet.replace(QStringLiteral("{title0}"), mix_towards_white(accent, TITLE_START_MIX));
    sheet.replace(QStringLiteral("{title1}"), mix_towards_white(accent, TITLE_END_MIX));
    sheet.replace(QStringLiteral("{accent}"), text_of(accent));
    return sheet;
}

QString build_overlay_qss(const ChatTheme& theme) {
    return build_overlay_qss(theme.accent, theme.dark);
}

}  // namespace pet::chat_windows
