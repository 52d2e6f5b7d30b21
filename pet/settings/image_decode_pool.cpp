#include "pet/settings/image_decode_pool.h"

namespace pet::settings {
namespace {

constexpr int SHUTDOWN_WAIT_MS = 5000;

}  // namespace

ImageDecodePool::ImageDecodePool(QObject* parent, int threads)
    : QObject(parent),
      mailbox_(std::make_shared<Mailbox>()),
      workers_(std::make_unique<QThreadPool>()) {
    mailbox_->owner = this;
    workers_->setMaxThreadCount(threads);
    workers_->setObjectName(QStringLiteral("pet-image-preview"));
}

ImageDecodePool::~ImageDecodePool() {
    {
        std::lock_guard guard(mailbox_->lock);
        mailbox_->owner = nullptr;
    }
    workers_->clear();
    if (!workers_->waitForDone(SHUTDOWN_WAIT_MS)) {
        // A picture on a stalled disk: the pool is left to finish on its
        // own rather than destroyed while it runs. Its jobs hold only the
        // mailbox, which no longer names an owner.
        (void)workers_.release();
    }
}

void ImageDecodePool::list_folder(const QString& directory, Listed done) {
    auto mailbox = mailbox_;
    workers_->start([mailbox, directory, done = std::move(done)]() mutable {
        auto pictures = list_folder_pictures(directory);
        std::lock_guard guard(mailbox->lock);
        if (mailbox->owner) {
            mailbox->owner->deliver(
                [done = std::move(done), pictures = std::move(pictures)]() mutable {
                    done(std::move(pictures));
                });
        }
    });
}

void ImageDecodePool::decode(const QString& path, QSize pixels, qreal ratio, qreal radius,
                             Decoded done) {
    auto mailbox = mailbox_;
    workers_->start([mailbox, path, pixels, ratio, radius, done = std::move(done)]() mutable {
        QImage picture = finished_card_picture(path, pixels, ratio, radius);
        std::lock_guard guard(mailbox->lock);
        if (mailbox->owner) {
            mailbox->owner->deliver(
                [done = std::move(done), picture = std::move(picture)]() mutable {
                    done(std::move(picture));
                });
        }
    });
}

void ImageDecodePool::cancel_pending() {
    workers_->clear();
}

void ImageDecodePool::deliver(std::function<void()> on_gui_thread) {
    // Posted to this object: a pool destroyed before the event is handled
    // takes the event with it.
    QMetaObject::invokeMethod(this, std::move(on_gui_thread), Qt::QueuedConnection);
}

}  // namespace pet::settings
