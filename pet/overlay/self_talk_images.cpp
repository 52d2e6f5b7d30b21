#include "pet/overlay/self_talk_images.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "pet/base/logging.h"
#include "pet/base/named_thread.h"

namespace pet::overlay {

int self_talk_image_cache_edge(double image_scale, double device_pixel_ratio) {
    const double factor = std::clamp(std::isfinite(image_scale) ? image_scale : 1.0, 0.5, 3.0);
    const double ratio =
        std::max(1.0, std::isfinite(device_pixel_ratio) ? device_pixel_ratio : 1.0);
    return int(std::ceil(SELF_TALK_IMAGE_BOX_EDGE * factor * ratio * 1.1 - 0.000001));
}

QString resolve_self_talk_image_dir(const QString& raw, const std::filesystem::path& app_root,
                                    const std::filesystem::path& builtin_dir) {
    const QString setting = raw.trimmed();
    if (setting.isEmpty()) {
        return {};
    }
    if (QDir::isAbsolutePath(setting)) {
        return QFileInfo(setting).isDir() ? setting : QString();
    }
    const QString beside = QDir(QString::fromStdString(app_root.string())).filePath(setting);
    if (!app_root.empty() && QFileInfo(beside).isDir()) {
        return beside;
    }
    return QString::fromStdString(builtin_dir.string());
}

QImage decode_self_talk_image(const QString& path, int edge) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && edge > 0 && (size.width() > edge || size.height() > edge)) {
        // Decoded straight to the drawn size: a large photo never exists
        // at full size in memory.
        reader.setScaledSize(size.scaled(edge, edge, Qt::KeepAspectRatio));
        reader.setQuality(100);
    }
    QImage image = reader.read();
    if (!image.isNull() && edge > 0 && (image.width() > edge || image.height() > edge)) {
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

struct SelfTalkImageLoader::Shared {
    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<Batch> queue;
    std::map<QString, QImage> cache;
    int cache_edge = 0;
    unsigned long long generation = 0;
    bool busy = false;
    bool stopping = false;
};

SelfTalkImageLoader::SelfTalkImageLoader() : shared_(std::make_shared<Shared>()) {}

SelfTalkImageLoader::~SelfTalkImageLoader() {
    shutdown();
}

std::optional<QImage> SelfTalkImageLoader::cached(const QString& path) const {
    const std::lock_guard hold(shared_->lock);
    const auto found = shared_->cache.find(path);
    if (found == shared_->cache.end()) {
        return std::nullopt;
    }
    return found->second;
}

void SelfTalkImageLoader::warm(const QStringList& paths, int edge, bool new_generation) {
    Batch batch;
    {
        const std::lock_guard hold(shared_->lock);
        if (shared_->stopping) {
            return;
        }
        if (edge != shared_->cache_edge) {
            shared_->cache.clear();
            shared_->cache_edge = edge;
        }
        if (new_generation) {
            ++shared_->generation;
        }
        for (const QString& path : paths) {
            if (!shared_->cache.contains(path) && !batch.paths.contains(path)) {
                batch.paths.append(path);
            }
        }
        if (batch.paths.isEmpty()) {
            return;
        }
        batch.edge = edge;
        batch.generation = shared_->generation;
        shared_->queue.push_back(batch);
    }
    if (!thread_) {
        thread_ = std::make_unique<NamedThread>("self-talk-img-loader");
        try {
            thread_->start([shared = shared_] { run(shared); });
        } catch (const std::exception& error) {
            log::warning(std::string("自言自语配图加载线程启动失败: ") + error.what());
            thread_.reset();
            const std::lock_guard hold(shared_->lock);
            shared_->queue.clear();
            return;
        }
    }
    shared_->wake.notify_one();
}

void SelfTalkImageLoader::retain(const QStringList& paths) {
    const std::lock_guard hold(shared_->lock);
    std::erase_if(shared_->cache, [&](const auto& entry) { return !paths.contains(entry.first); });
}

void SelfTalkImageLoader::cancel() {
    const std::lock_guard hold(shared_->lock);
    ++shared_->generation;
}

bool SelfTalkImageLoader::idle() const {
    const std::lock_guard hold(shared_->lock);
    return shared_->queue.empty() && !shared_->busy;
}

bool SelfTalkImageLoader::shutdown(double bound_s) {
    {
        const std::lock_guard hold(shared_->lock);
        shared_->stopping = true;
        ++shared_->generation;
        shared_->queue.clear();
    }
    shared_->wake.notify_all();
    if (!thread_) {
        return true;
    }
    if (!thread_->join_for(bound_s)) {
        // It stops before its next picture and holds only shared state.
        log::warning("自言自语配图加载线程未在退出时限内结束");
        return false;
    }
    thread_.reset();
    return true;
}

void SelfTalkImageLoader::run(const std::shared_ptr<Shared>& shared) {
    std::unique_lock hold(shared->lock);
    while (true) {
        shared->wake.wait(hold, [&] { return shared->stopping || !shared->queue.empty(); });
        if (shared->stopping) {
            return;
        }
        const Batch batch = shared->queue.front();
        shared->queue.pop_front();
        shared->busy = true;
        for (const QString& path : batch.paths) {
            if (shared->stopping || batch.generation != shared->generation) {
                break;
            }
            hold.unlock();
            const QImage image = decode_self_talk_image(path, batch.edge);
            hold.lock();
            if (shared->stopping || batch.generation != shared->generation) {
                break;
            }
            if (!image.isNull() && batch.edge == shared->cache_edge) {
                shared->cache[path] = image;
            }
        }
        shared->busy = false;
    }
}

}  // namespace pet::overlay
