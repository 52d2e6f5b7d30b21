#include "pet/chat_windows/chat_window.h"

#include <algorithm>

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/program_assets.h"
#include "pet/chat_windows/attachment_text_edit.h"
#include "pet/chat_windows/bubble_texts.h"
#include "pet/chat_windows/chat_character_look.h"
#include "pet/chat_windows/chat_composer.h"
#include "pet/chat_windows/chat_pet_host.h"
#include "pet/chat_windows/chat_timeline.h"
#include "pet/chat_windows/chat_tool_button.h"
#include "pet/chat_windows/message_bubble.h"
#include "pet/chat_windows/sidebar_drawer.h"
#include "pet/config/config_view.h"

// The window's frame: the character's theme and avatar, the style sheet and
// the wallpaper behind the panel, the conversation's height, the responsive
// margins and the edge resizing of the frameless window.
namespace pet::chat_windows::modern {

namespace {

constexpr int AVATAR_PICTURE = 30;
constexpr int EMPTY_PAGE_HEIGHT = 150;

QString to_q(const std::string& text) {
    return QString::fromStdString(text);
}

QString modern_styles_path() {
    return QString::fromStdString((program_assets_dir() / "chat" / "modern_styles.qss").string());
}

}  // namespace

Qt::Edges resize_edges_at(const QPoint& point, const QSize& size) {
    Qt::Edges edges;
    if (point.x() < CHAT_WINDOW_EDGE_GRIP)
        edges |= Qt::LeftEdge;
    else if (point.x() > size.width() - CHAT_WINDOW_EDGE_GRIP)
        edges |= Qt::RightEdge;
    if (point.y() < CHAT_WINDOW_EDGE_GRIP)
        edges |= Qt::TopEdge;
    else if (point.y() > size.height() - CHAT_WINDOW_EDGE_GRIP)
        edges |= Qt::BottomEdge;
    return edges;
}

namespace {

Qt::CursorShape cursor_for(Qt::Edges edges) {
    const bool left = edges & Qt::LeftEdge, right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge, bottom = edges & Qt::BottomEdge;
    if ((left && top) || (right && bottom))
        return Qt::SizeFDiagCursor;
    if ((right && top) || (left && bottom))
        return Qt::SizeBDiagCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    if (top || bottom)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

}  // namespace

// --- frame ---------------------------------------------------------------

void ChatWindow::apply_character_theme() {
    const ChatCharacterLook look = chat_character_look(
        character_id_, to_q(config_->character_alias(character_id_.toStdString())));
    character_name_ = look.name;
    base_accent_ = look.accent;
    accent_ = base_accent_;
    brand_label_->setText(character_name_ + QStringLiteral(" AI"));
    update_header_avatar();
    avatar_label_->setStyleSheet(
        QStringLiteral("background: transparent; border: none; padding: 0px;"));
}

void ChatWindow::update_header_avatar() {
    const ChatPetHost* pet = link_.pet_window();
    const QPixmap picture = pet ? pet->icon_pixmap(CHAT_AVATAR_SIZE) : QPixmap();
    if (!picture.isNull()) {
        avatar_label_->setText(QString());
        avatar_label_->setPixmap(picture.scaled(AVATAR_PICTURE, AVATAR_PICTURE, Qt::KeepAspectRatio,
                                                Qt::SmoothTransformation));
        return;
    }
    avatar_label_->setPixmap(QPixmap());
    avatar_label_->setText(avatar_initial(character_id_));
}

void ChatWindow::apply_style() {
    QFile file(modern_styles_path());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString sheet = QString::fromUtf8(file.readAll());
    wallpaper_.resolve(reader());
    const bool wallpaper = wallpaper_.shown();
    panel_->setAttribute(Qt::WA_StyledBackground, !wallpaper);
    panel_->setAutoFillBackground(false);
    accent_ = wallpaper_.accent(base_accent_);
    if (wallpaper)
        sheet += wallpaper_.style_overlay(base_accent_, reader());
    sheet.replace(QStringLiteral("@ACCENT@"), accent_);
    setStyleSheet(sheet);
    panel_->setProperty("wallpaper", wallpaper);
    repolish_chat_widget(panel_);
    avatar_label_->setStyleSheet(
        QStringLiteral("background: transparent; border: none; padding: 0px;"));
    for (MessageBubble* bubble : timeline_->bubbles())
        style_avatar(bubble);
    update();
}

void ChatWindow::paintEvent(QPaintEvent* event) {
    if (!wallpaper_.shown()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    wallpaper_.paint(painter, panel_->geometry(), reader());
}

void ChatWindow::update_conversation_height() {
    const bool empty = timeline_->empty_page_shown();
    const QSizePolicy::Policy spacer = empty ? QSizePolicy::Expanding : QSizePolicy::Fixed;
    top_spacer_->changeSize(0, 0, QSizePolicy::Minimum, spacer);
    bottom_spacer_->changeSize(0, 0, QSizePolicy::Minimum, spacer);
    if (empty) {
        timeline_->setFixedHeight(EMPTY_PAGE_HEIGHT);
        main_column_->setStretchFactor(timeline_, 0);
    } else {
        timeline_->setMinimumHeight(0);
        timeline_->setMaximumHeight(QWIDGETSIZE_MAX);
        main_column_->setStretchFactor(timeline_, 1);
    }
    main_column_->invalidate();
    layout()->invalidate();
}

void ChatWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        timeline_->request_bottom(true);
        composer_->input()->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void ChatWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    drawer_->update_responsive_layout();
    const bool compact = drawer_->compact();
    compact_ = compact;
    if (property("compactLayout").isNull()) {
        setProperty("compactLayout", compact);
        repolish_chat_widget(this);
    }
    const int side = compact ? TIMELINE_COMPACT_MARGIN : TIMELINE_WIDE_MARGIN;
    composer_card_layout_->setContentsMargins(compact ? 20 : 76, 7, compact ? 20 : 76,
                                              compact ? 14 : 20);
    timeline_->set_side_margin(side);
    timeline_->update_bubble_widths();
    QTimer::singleShot(0, this, &ChatWindow::update_conversation_height);
    if (timeline_->following())
        timeline_->request_bottom();
}

void ChatWindow::mousePressEvent(QMouseEvent* event) {
    const Qt::Edges edges = resize_edges_at(event->position().toPoint(), size());
    if (event->button() == Qt::LeftButton && edges) {
        resize_edges_ = edges;
        press_global_ = event->globalPosition().toPoint();
        press_geometry_ = geometry();
        setCursor(cursor_for(edges));
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void ChatWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!resize_edges_) {
        setCursor(cursor_for(resize_edges_at(event->position().toPoint(), size())));
        QDialog::mouseMoveEvent(event);
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - press_global_;
    QRect target = press_geometry_;
    int width = target.width(), height = target.height();
    if (resize_edges_ & Qt::RightEdge)
        width += delta.x();
    if (resize_edges_ & Qt::BottomEdge)
        height += delta.y();
    if (resize_edges_ & Qt::LeftEdge)
        width -= delta.x();
    if (resize_edges_ & Qt::TopEdge)
        height -= delta.y();
    width = std::clamp(width, minimumWidth(), maximumWidth());
    height = std::clamp(height, minimumHeight(), maximumHeight());
    int x = target.x(), y = target.y();
    if (resize_edges_ & Qt::LeftEdge)
        x = press_geometry_.x() + press_geometry_.width() - width;
    if (resize_edges_ & Qt::TopEdge)
        y = press_geometry_.y() + press_geometry_.height() - height;
    setGeometry(x, y, width, height);
    event->accept();
}

void ChatWindow::mouseReleaseEvent(QMouseEvent* event) {
    resize_edges_ = {};
    QDialog::mouseReleaseEvent(event);
}

void ChatWindow::leaveEvent(QEvent* event) {
    if (!resize_edges_)
        setCursor(Qt::ArrowCursor);
    QDialog::leaveEvent(event);
}

}  // namespace pet::chat_windows::modern
