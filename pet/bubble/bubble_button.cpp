#include "pet/bubble/bubble_button.h"

#include <QFontMetrics>

namespace pet::bubble {

QPushButton* make_bubble_button(const QString& label, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("pet-speech-button"));
    button->setCursor(Qt::PointingHandCursor);
    button->setMaximumWidth(BUBBLE_BUTTON_MAX_W);
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral(
        "QPushButton#pet-speech-button { background: #ffffff; border: 1px solid #c9d4e0;"
        " border-radius: 11px; padding: 4px 12px; font-size: 11px; color: #2b3a4a; }"
        "QPushButton#pet-speech-button:hover { background: #eef6ff; border-color: #8ab8e8; }"
        "QPushButton#pet-speech-button:pressed { background: #dcebfa; }"));
    button->ensurePolished();
    // The padding (24) and the border (2) leave 194 px for the text.
    const QString shown = QFontMetrics(button->font())
                              .elidedText(label, Qt::ElideRight, BUBBLE_BUTTON_MAX_W - 24 - 2);
    button->setText(QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
    button->setToolTip(QStringLiteral("<qt>") + label.toHtmlEscaped() + QStringLiteral("</qt>"));
    return button;
}

}  // namespace pet::bubble
