#include "pet/menu/dozedeviv_entry.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QCursor>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidgetAction>

#include "pet/base/logging.h"
#include "pet/dialogs/dialog_presenter.h"
#include "pet/menu/deferred_menu_commands.h"
#include "pet/menu/dozedeviv_window.h"
#include "pet/menu/fun_assets.h"
#include "pet/menu/icon_surface.h"
#include "pet/menu/menu_appearance.h"
#include "pet/menu/modern_menu_style.h"
#include "pet/menu/user_file_check.h"

namespace pet::menu {
namespace {

QString cut_code_points(const QString& text, int max_chars) {
    const QList<uint> points = text.toUcs4();
    if (points.size() <= max_chars) {
        return text;
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), max_chars);
}

struct RowColours {
    QColor foreground;
    QColor hover;
};

RowColours row_colours(const QMenu* menu) {
    const bool dark = menu && menu->property(MODERN_DARK_PROPERTY).toBool();
    const Json appearance = menu ? menu_appearance_of(menu) : Json::object();
    return {
        QColor(accepted_colour_text(appearance, dark ? "dark_foreground" : "light_foreground",
                                    dark ? "#f3f3f3" : "#171717")),
        QColor(accepted_colour_text(appearance, dark ? "dark_hover" : "light_hover",
                                    dark ? "#3a3a3a" : "#eeeeee")),
    };
}

// Decodes the picture at about the size it is drawn: a photo of several
// megapixels must not be decoded whole for a 27 px circle.
QImage read_square_source(const QString& path, int pixels) {
    if (!user_file_usable(path, USER_PICTURE_MAX_BYTES)) {
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && std::min(full.width(), full.height()) > pixels) {
        const double factor = double(pixels) / std::min(full.width(), full.height());
        reader.setScaledSize(QSize(std::max(1, int(std::ceil(full.width() * factor))),
                                   std::max(1, int(std::ceil(full.height() * factor)))));
    }
    return reader.read();
}

}  // namespace

QString egg_text(const Json& config, const char* field, const char* fallback) {
    if (config.is_object()) {
        const auto it = config.find(field);
        if (it != config.end() && it->is_string()) {
            const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
            if (!text.isEmpty()) {
                return text;
            }
        }
    }
    return QString::fromUtf8(fallback);
}

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    set_full_text(text);
}

void ElidingLabel::set_full_text(const QString& text) {
    full_text_ = text;
    refresh();
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ElidingLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        refresh();
    }
}

void ElidingLabel::refresh() {
    setText(fontMetrics().elidedText(full_text_, Qt::ElideRight, std::max(1, width())));
}

DozedevivClickAccessory::DozedevivClickAccessory(const QString& hint, const QColor& foreground,
                                                 QWidget* parent)
    : QWidget(parent), hint_(cut_code_points(hint, EGG_HINT_MAX_CHARS)), foreground_(foreground) {
    setObjectName(QStringLiteral("dozedevivClickAccessory"));
    setFixedSize(54, 20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setProperty("text", hint_);
    QFont small = font();
    small.setPixelSize(small.pixelSize() > 0 ? std::max(9, small.pixelSize() - 2) : 13);
    setFont(small);
}

void DozedevivClickAccessory::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(foreground_, 1.25);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF pointer[] = {{2.5, 3},    {10.5, 10},  {7, 10.7},  {9.2, 15.2},
                               {6.8, 16.4}, {4.7, 11.9}, {2.5, 14.5}};
    painter.drawPolygon(pointer, 7);
    const QRect text_box(15, 0, 39, 20);
    painter.drawText(text_box, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(hint_, Qt::ElideRight, text_box.width()));
}

QPixmap round_avatar(const QString& path, int side, qreal ratio) {
    const int pixels = std::max(1, int(std::nearbyint(side * ratio)));
    QPixmap canvas(pixels, pixels);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(Qt::transparent);
    QImage picture = read_square_source(path, pixels);
    const QString fallback = diduruvude_image_path();
    if (picture.isNull() && path != fallback) {
        picture = read_square_source(fallback, pixels);
    }
    if (picture.isNull()) {
        return canvas;
    }
    const int square = std::min(picture.width(), picture.height());
    const QRect centre((picture.width() - square) / 2, (picture.height() - square) / 2, square,
                       square);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0.5, 0.5, side - 1.0, side - 1.0));
    painter.setClipPath(circle);
    painter.drawImage(QRectF(0, 0, side, side), picture, centre);
    return canvas;
}

DozedevivMenuEntry::DozedevivMenuEntry(QMenu* menu, Json config)
    : QWidget(menu), config_(std::move(config)), menu_(menu) {
    setObjectName(QStringLiteral("dozedevivMenuEntry"));
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setMinimumWidth(EGG_ROW_WIDTH);
    setFixedHeight(EGG_ROW_HEIGHT);
    const RowColours colours = row_colours(menu);
    hover_ = colours.hover;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(6);

    auto* avatar = new QLabel(this);
    avatar->setObjectName(QStringLiteral("dozedevivAvatar"));
    avatar->setFixedSize(EGG_AVATAR_SIDE, EGG_AVATAR_SIDE);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar->setPixmap(
        round_avatar(resolve_fun_asset(egg_text(config_, "avatar", ""), diduruvude_image_path()),
                     EGG_AVATAR_SIDE, icon_pixel_ratio(menu)));
    layout->addWidget(avatar);

    title_ = new ElidingLabel(egg_text(config_, "title", DEFAULT_EGG_TITLE), this);
    title_->setObjectName(QStringLiteral("dozedevivTitle"));
    title_->setFixedWidth(EGG_TITLE_WIDTH);
    if (menu) {
        title_->setFont(menu->font());
    }
    QPalette palette = title_->palette();
    palette.setColor(QPalette::WindowText, colours.foreground);
    title_->setPalette(palette);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(title_);
    layout->addStretch(1);
    layout->addWidget(new DozedevivClickAccessory(egg_text(config_, "hint", DEFAULT_EGG_HINT),
                                                  colours.foreground, this));

    connect(this, &DozedevivMenuEntry::clicked, this, &DozedevivMenuEntry::open_card_after_menu);
}

QString DozedevivMenuEntry::title() const {
    return title_->full_text();
}

void DozedevivMenuEntry::set_title(const QString& title) {
    title_->set_full_text(title);
}

bool DozedevivMenuEntry::pointer_inside() const {
    const QSize size = this->size().isEmpty() ? sizeHint() : this->size();
    return QRect(QPoint(0, 0), size).contains(mapFromGlobal(QCursor::pos()));
}

void DozedevivMenuEntry::set_hovered(bool hovered) {
    if (hovered_ != hovered) {
        hovered_ = hovered;
        update();
    }
}

void DozedevivMenuEntry::enterEvent(QEnterEvent* event) {
    set_hovered(true);
    QWidget::enterEvent(event);
}

void DozedevivMenuEntry::mouseMoveEvent(QMouseEvent* event) {
    set_hovered(true);
    QWidget::mouseMoveEvent(event);
}

void DozedevivMenuEntry::leaveEvent(QEvent* event) {
    // A menu reports a leave while its own popup logic moves the focus; the
    // row stays lit while the pointer is really over it.
    set_hovered(pointer_inside());
    QWidget::leaveEvent(event);
}

void DozedevivMenuEntry::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    set_hovered(pointer_inside());
}

void DozedevivMenuEntry::paintEvent(QPaintEvent*) {
    if (!hovered_) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hover_);
    painter.drawRoundedRect(QRectF(rect()), 9, 9);
}

void DozedevivMenuEntry::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DozedevivMenuEntry::open_card_after_menu() {
    const Json copy = config_;
    defer_menu_callback(menu_, [copy] {
        const DozedevivCardOpening opening = open_dozedeviv_window(copy);
        if (opening.window) {
            return;
        }
        pet::log::warning("打开彩蛋图片窗口失败: " + opening.error.toStdString());
        pet::dialogs::inform(nullptr, pet::dialogs::BoxIcon::warning,
                             QStringLiteral("彩蛋图片不可用"), opening.error);
    });
}

QWidgetAction* add_dozedeviv_entry(QMenu* menu, const Json& config) {
    auto* action = new QWidgetAction(menu);
    action->setText(egg_text(config, "title", DEFAULT_EGG_TITLE));
    action->setDefaultWidget(new DozedevivMenuEntry(menu, config));
    menu->addAction(action);
    return action;
}

}  // namespace pet::menu
