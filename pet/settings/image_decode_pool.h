// Reads image folders and decodes preview pictures on a small worker pool,
// so that the GUI thread never decodes a whole folder. Results come back
// to the GUI thread queued, stamped with the generation of the request
// that asked; the receiver drops stale ones.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>

#include "pet/settings/image_folder_listing.h"

namespace pet::settings {

class ImageDecodePool : public QObject {
    Q_OBJECT
  public:
    explicit ImageDecodePool(QObject* parent = nullptr, int threads = 2);
    // Drops the queued work and waits a bounded time for the jobs already
    // running (one folder listing or one picture each).
    ~ImageDecodePool() override;

    using Listed = std::function<void(std::vector<ListedPicture>)>;
    using Decoded = std::function<void(QImage)>;
    // `done` runs later on this object's thread, unless this pool is gone.
    void list_folder(const QString& directory, Listed done);
    // A preview card's finished picture (finished_card_picture).
    void decode(const QString& path, QSize pixels, qreal ratio, qreal radius, Decoded done);
    // Forgets the work not started yet.
    void cancel_pending();

  private:
    // The workers post through this while the pool lives; the pool clears
    // it under the lock before it dies.
    struct Mailbox {
        std::mutex lock;
        ImageDecodePool* owner = nullptr;
    };
    void deliver(std::function<void()> on_gui_thread);

    std::shared_ptr<Mailbox> mailbox_;
    std::unique_ptr<QThreadPool> workers_;
};

}  // namespace pet::settings
