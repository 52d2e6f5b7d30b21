#include "pet/desktop/desktop_notification.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace pet::desktop {
namespace {

constexpr int TEXT_LEFT = 16;
constexpr int TEXT_TOP = 12;

}  // namespace

DesktopNotification::DesktopNotification(const QString& title, const QString& message,
                                         std::function<void()> on_click, int duration_ms,
                                         QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::WindowDoesNotAcceptFocus),
      title_(title),
      message_(message),
      on_click_(std::move(on_click)) {
    setObjectName("desktop-notification");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setFocusPolicy(Qt::NoFocus);
    const QFontMetrics metrics(font());
    const int text_width = std::max(title_.isEmpty() ? 0 : metrics.horizontalAdvance(title_),
                                    message_.isEmpty() ? 0 : metrics.horizontalAdvance(message_));
    setFixedSize(std::clamp(text_width + 48, NOTIFICATION_MIN_WIDTH, NOTIFICATION_MAX_WIDTH),
                 NOTIFICATION_HEIGHT);
    close_timer_.setSingleShot(true);
    close_timer_.setInterval(std::max(NOTIFICATION_MIN_DURATION_MS, duration_ms));
    QObject::connect(&close_timer_, &QTimer::timeout, this, [this] { close(); });
    close_timer_.start();
}

void DesktopNotification::activate_click() {
    emit clicked();
    if (!on_click_) {
        return;
    }
    struct CloseAfter {
        DesktopNotification* window;
        ~CloseAfter() { window->close(); }
    } close_after{this};
    on_click_();
}

void DesktopNotification::position_bottom_right(QScreen* screen, int stack_index) {
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const int x = area.right() - width() - NOTIFICATION_SCREEN_MARGIN;
    const int y = area.bottom() - height() - NOTIFICATION_SCREEN_MARGIN -
                  (height() + NOTIFICATION_GAP) * stack_index;
    move(x, std::max(y, area.top() + NOTIFICATION_SCREEN_MARGIN));
}

void DesktopNotification::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 70));
    painter.drawRoundedRect(QRectF(0, 3, width(), height()), 14, 14);
    painter.setPen(QPen(QColor(255, 255, 255, 26), 1));
    painter.setBrush(QColor(30, 32, 38, 242));
    painter.drawRoundedRect(QRectF(1, 1, width() - 2, height() - 2), 13, 13);

    const int line = QFontMetrics(font()).height();
    const int text_width = width() - 2 * TEXT_LEFT;
    int message_top = TEXT_TOP;
    if (!title_.isEmpty()) {
        painter.setPen(QColor(240, 244, 250));
        painter.drawText(QRect(TEXT_LEFT, TEXT_TOP, text_width, line),
                         Qt::AlignLeft | Qt::AlignVCenter, title_);
        message_top = TEXT_TOP + line + 2;
    }
    if (!message_.isEmpty()) {
        painter.setPen(QColor(160, 170, 190));
        painter.drawText(QRect(TEXT_LEFT, message_top, text_width, 2 * line),
                         Qt::AlignLeft | Qt::AlignTop, message_);
    }
}

void DesktopNotification::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    activate_click();
}

void DesktopNotification::closeEvent(QCloseEvent* event) {
    close_timer_.stop();
    const bool first = !closed_;
    closed_ = true;
    QWidget::closeEvent(event);
    if (first) {
        emit closed();
    }
}

void position_stack(const std::vector<QPointer<QWidget>>& windows) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    int place = 0;
    for (const QPointer<QWidget>& window : windows) {
        auto* card = qobject_cast<DesktopNotification*>(window.data());
        if (card != nullptr && card->is_closed()) {
            continue;
        }
        if (card != nullptr) {
            card->position_bottom_right(screen, place);
        }
        ++place;
    }
}

DesktopNotification* DesktopNotifier::notify(const QString& title, const QString& message,
                                             std::function<void()> on_click, int duration_ms) {
    prune();
    auto* card = new DesktopNotification(title, message, std::move(on_click), duration_ms);
    windows_.emplace_back(card);
    // Once a card closed, the ones above it move down a place; queued, so a
    // click action that closes it finishes before it goes.
    QObject::connect(
        card, &DesktopNotification::closed, &context_,
        [this] {
            prune();
            restack();
        },
        Qt::QueuedConnection);
    card->show();
    restack();
    return card;
}

std::vector<DesktopNotification*> DesktopNotifier::open() const {
    std::vector<DesktopNotification*> cards;
    for (const QPointer<QWidget>& window : windows_) {
        auto* card = qobject_cast<DesktopNotification*>(window.data());
        if (card != nullptr && !card->is_closed()) {
            cards.push_back(card);
        }
    }
    return cards;
}

DesktopNotifier::~DesktopNotifier() {
    for (const QPointer<QWidget>& window : windows_) {
        delete window.data();
    }
}

void DesktopNotifier::prune() {
    std::erase_if(windows_, [](const QPointer<QWidget>& window) {
        auto* card = qobject_cast<DesktopNotification*>(window.data());
        if (card != nullptr && card->is_closed()) {
            card->deleteLater();
            return true;
        }
        return window.isNull();
    });
}

void DesktopNotifier::restack() {
    position_stack(windows_);
}

}  // namespace pet::desktop
