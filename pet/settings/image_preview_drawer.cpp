#include "pet/settings/image_preview_drawer.h"

#include <cmath>

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>

#include "pet/base/path_checks.h"
#include "pet/menu/vector_icons.h"
#include "pet/settings/image_decode_pool.h"
#include "pet/settings/image_folder_listing.h"
#include "pet/settings/masonry_flow.h"

namespace pet::settings {
namespace {

QString count_text(std::size_t count) {
    return QString::number(count) + QStringLiteral(" 张图片");
}

}  // namespace

int image_drawer_width(int host_width) {
    const int share = static_cast<int>(std::nearbyint(host_width * 0.46));
    return std::min(480, std::max(360, share));
}

ImagePreviewDrawer::ImagePreviewDrawer(QWidget* host) : QFrame(host), host_(host) {
    setObjectName(QStringLiteral("imagePreviewDrawer"));
    setProperty("surface", QStringLiteral("drawer"));
    pool_ = new ImageDecodePool(this);

    title_label = new QLabel(QStringLiteral("图片预览"), this);
    title_label->setObjectName(QStringLiteral("imagePreviewTitle"));
    count_label = new QLabel(count_text(0), this);
    count_label->setObjectName(QStringLiteral("imagePreviewCount"));
    close_button = new QPushButton(this);
    close_button->setObjectName(QStringLiteral("imagePreviewClose"));
    close_button->setFixedSize(28, 28);
    close_button->setIcon(pet::menu::vector_widget_icon(close_button, QStringLiteral("exit"), 14));
    close_button->setAccessibleName(QStringLiteral("关闭图片预览"));
    connect(close_button, &QPushButton::clicked, this, &QWidget::hide);
    path_label = new QLabel(this);
    path_label->setObjectName(QStringLiteral("imagePreviewPath"));
    // A long path never widens the drawer.
    path_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    path_label->setFocusPolicy(Qt::ClickFocus);
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("imagePreviewScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    flow = new MasonryFlow(nullptr, 3, pool_);
    scroll->setWidget(flow);
    empty_label = new QLabel(QStringLiteral("这个目录中没有可预览的图片"), this);
    empty_label->setObjectName(QStringLiteral("imagePreviewEmpty"));
    empty_label->setAlignment(Qt::AlignCenter);

    auto* header = new QHBoxLayout();
    header->addWidget(title_label);
    header->addWidget(count_label);
    header->addStretch();
    header->addWidget(close_button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(path_label);
    layout->addWidget(scroll, 1);
    layout->addWidget(empty_label, 1);
    scroll->hide();

    host->installEventFilter(this);
    hide();
}

ImagePreviewDrawer::~ImagePreviewDrawer() {
    if (host_) {
        host_->removeEventFilter(this);
    }
}

bool ImagePreviewDrawer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        place();
    }
    return QFrame::eventFilter(watched, event);
}

void ImagePreviewDrawer::place() {
    if (!host_) {
        return;
    }
    const int width = image_drawer_width(host_->width());
    setGeometry(host_->width() - width, 0, width, host_->height());
}

void ImagePreviewDrawer::open_directory(const QString& value) {
    const QString trimmed = value.trimmed();
    const QString shown =
        trimmed.isEmpty()
            ? QString()
            : QString::fromStdString(pet::expand_home(trimmed.toStdString()).string());
    path_label->setText(shown);
    path_label->setToolTip(shown);
    const std::uint64_t generation = ++generation_;
    pool_->cancel_pending();
    pool_->list_folder(shown, [this, generation](std::vector<ListedPicture> pictures) {
        show_pictures(generation, std::move(pictures));
    });
    place();
    show();
    raise();
}

void ImagePreviewDrawer::show_pictures(std::uint64_t generation,
                                       std::vector<ListedPicture> pictures) {
    if (generation != generation_) {
        return;
    }
    count_label->setText(count_text(pictures.size()));
    scroll->setVisible(!pictures.empty());
    empty_label->setVisible(pictures.empty());
    flow->set_pictures(std::move(pictures));
    QPointer<MasonryFlow> pending_flow(flow);
    QTimer::singleShot(0, this, [pending_flow] {
        if (pending_flow) {
            pending_flow->recompute_height();
        }
    });
    emit loaded();
}

}  // namespace pet::settings
