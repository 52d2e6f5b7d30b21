#include "pet/menu/dozedeviv_window.h"

#include <algorithm>
#include <cmath>

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/random_source.h"
#include "pet/menu/dozedeviv_entry.h"
#include "pet/menu/fun_assets.h"
#include "pet/menu/user_file_check.h"

namespace pet::menu {
namespace {

constexpr char CARD_STYLE[] = R"(
QFrame#dozedevivCard { background: #ffffff; border: 1px solid #d8d8d8; border-radius: 16px; }
QPushButton { min-height: 30px; padding: 0 16px; border: 1px solid #d5d5d5; border-radius: 8px;
              background: #f7f7f7; color: #222; font-size: 13px; }
QPushButton:hover { background: #ececec; }
QPushButton#closeAllButton { background: #202020; border-color: #202020; color: #ffffff; }
)";

// The picture decoded at the size the card shows it (a camera photo is
// never decoded whole for a 560 px card), keeping its aspect ratio.
QPixmap picture_for_card(const QString& path, int side, qreal ratio) {
    if (!user_file_usable(path, USER_PICTURE_MAX_BYTES)) {
        return {};
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        return {};
    }
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) {
        size.transpose();
    }
    const int pixels = std::max(1, int(std::nearbyint(side * ratio)));
    const QSize fitted = size.scaled(pixels, pixels, Qt::KeepAspectRatio);
    if (fitted.width() < size.width()) {
        reader.setScaledSize(reader.transformation() & QImageIOHandler::TransformationRotate90
                                 ? fitted.transposed()
                                 : fitted);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return {};
    }
    if (image.size() != fitted) {
        image = image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

std::optional<int> primary_available_height() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        return screen->availableGeometry().height();
    }
    return std::nullopt;
}

}  // namespace

int dozedeviv_card_side(std::optional<int> available_height) {
    if (!available_height) {
        return 520;
    }
    return std::clamp(*available_height * 64 / 100, 280, 560);
}

DozedevivWindow::DozedevivWindow(const QString& image_path, std::function<void()> close_all,
                                 std::function<void(DozedevivWindow*)> on_closed,
                                 const QString& title)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Window),
      image_path_(image_path),
      on_closed_(std::move(on_closed)) {
    setObjectName(QStringLiteral("dozedevivImageWindow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setProperty("sourceImage", image_path);
    setStyleSheet(QString::fromLatin1(CARD_STYLE));

    const int side = dozedeviv_card_side(primary_available_height());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QPixmap picture =
        picture_for_card(image_path, side, screen ? screen->devicePixelRatio() : 1.0);
    loaded_ = !picture.isNull();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("dozedevivCard"));
    outer->addWidget(card);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(10, 10, 10, 10);
    inner->setSpacing(10);

    auto* image = new QLabel(card);
    image->setObjectName(QStringLiteral("dozedevivFullImage"));
    image->setFixedSize(side, side);
    image->setAlignment(Qt::AlignCenter);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    image->setPixmap(picture);
    inner->addWidget(image);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* close_button = new QPushButton(QStringLiteral("关闭"), card);
    close_button->setObjectName(QStringLiteral("closeButton"));
    auto* close_all_button = new QPushButton(QStringLiteral("全部关闭"), card);
    close_all_button->setObjectName(QStringLiteral("closeAllButton"));
    buttons->addWidget(close_button);
    buttons->addWidget(close_all_button);
    inner->addLayout(buttons);
    connect(close_button, &QPushButton::clicked, this, &QWidget::close);
    connect(close_all_button, &QPushButton::clicked, this,
            [close_all = std::move(close_all)] { close_all(); });

    setFixedSize(side + 36, side + 82);
}

void DozedevivWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        press_global_ = event->globalPosition().toPoint();
        press_window_ = pos();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DozedevivWindow::drag_to(const QPoint& global) {
    if (press_global_ && press_window_) {
        move(*press_window_ + (global - *press_global_));
    }
}

void DozedevivWindow::mouseMoveEvent(QMouseEvent* event) {
    if (press_global_ && (event->buttons() & Qt::LeftButton)) {
        drag_to(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void DozedevivWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && press_global_) {
        drag_to(event->globalPosition().toPoint());
        press_global_.reset();
        press_window_.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DozedevivWindow::closeEvent(QCloseEvent* event) {
    if (on_closed_) {
        std::exchange(on_closed_, nullptr)(this);
    }
    QWidget::closeEvent(event);
}

DozedevivWindowManager::DozedevivWindowManager(pet::RandomSource* random) : random_(random) {}

DozedevivWindowManager::~DozedevivWindowManager() {
    if (QCoreApplication::instance()) {
        close_all();
    }
}

DozedevivCardOpening DozedevivWindowManager::open_window(const Json& config, bool show) {
    pet::RandomSource& random = random_ ? *random_ : pet::default_random_source();
    const std::optional<QString> picture =
        choose_popup_image(egg_text(config, "image_dir", ""), random);
    if (!picture) {
        return {nullptr, QStringLiteral("没有可读取的彩蛋图片: ") + default_popup_image_dir()};
    }
    while (windows_.size() >= DOZEDEVIV_MAX_CARDS) {
        QPointer<DozedevivWindow> oldest = windows_.front();
        windows_.erase(windows_.begin());
        if (oldest) {
            oldest->close();
        }
    }
    if (show) {
        restore_all();
    }
    auto* window = new DozedevivWindow(
        *picture, [this] { close_all(); }, [this](DozedevivWindow* closed) { forget(closed); },
        egg_text(config, "title", DEFAULT_EGG_TITLE));
    if (!window->loaded()) {
        delete window;
        return {nullptr, QStringLiteral("无法读取彩蛋图片: ") + *picture};
    }
    const int offset = int(windows_.size() % DOZEDEVIV_CASCADE_CYCLE) * DOZEDEVIV_CASCADE_STEP;
    window->setProperty("cascadeOffset", offset);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), window->size());
        frame.moveCenter(screen->availableGeometry().center() + QPoint(offset, offset));
        window->move(frame.topLeft());
    }
    windows_.emplace_back(window);
    if (show) {
        window->show();
        window->raise();
        window->activateWindow();
    }
    return {window, {}};
}

void DozedevivWindowManager::restore_all() {
    DozedevivWindow* last = nullptr;
    for (const auto& window : windows_) {
        if (window) {
            window->show();
            window->raise();
            last = window;
        }
    }
    if (last) {
        last->activateWindow();
    }
}

void DozedevivWindowManager::close_all() {
    const auto open = windows_;
    for (const auto& window : open) {
        if (window) {
            window->close();
        }
    }
    windows_.clear();
}

void DozedevivWindowManager::forget(DozedevivWindow* window) {
    std::erase_if(windows_, [window](const QPointer<DozedevivWindow>& held) {
        return !held || held.data() == window;
    });
}

DozedevivWindowManager& dozedeviv_windows() {
    // Never destroyed: the cards are top-level windows that must not be
    // touched after the application object has gone.
    static auto* manager = new DozedevivWindowManager();
    return *manager;
}

DozedevivCardOpening open_dozedeviv_window(const Json& config) {
    return dozedeviv_windows().open_window(config);
}

void restore_dozedeviv_windows() {
    dozedeviv_windows().restore_all();
}

}  // namespace pet::menu
