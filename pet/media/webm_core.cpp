#include "pet/media/webm_core.h"

#include <cmath>

#include <QCoreApplication>
#include <QThread>

#include "pet/base/logging.h"
#include "pet/media/ffmpeg_locator.h"
#include "pet/media/media_file_key.h"
#include "pet/media/meta_cache.h"
#include "pet/media/session_gate.h"

namespace pet::media {

WebMCore::WebMCore(std::filesystem::path p) : path(std::move(p)), path_text(path.string()) {}

double WebMCore::monotonic_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<PublishSink> WebMCore::publish_sink() const {
    std::lock_guard guard(hooks_lock_);
    return publish_sink_;
}

void WebMCore::set_publish_sink(std::shared_ptr<PublishSink> sink) {
    std::lock_guard guard(hooks_lock_);
    publish_sink_ = std::move(sink);
}

std::shared_ptr<FeedSource> WebMCore::feed_source() const {
    std::lock_guard guard(hooks_lock_);
    return feed_source_;
}

void WebMCore::set_feed_source(std::shared_ptr<FeedSource> source) {
    std::lock_guard guard(hooks_lock_);
    feed_source_ = std::move(source);
}

void WebMCore::set_error_sink(std::function<void(const QString&)> sink) {
    std::lock_guard guard(error_sink_lock_);
    error_sink_ = std::move(sink);
}

void WebMCore::report_error(const QString& message) {
    std::lock_guard guard(error_sink_lock_);
    if (error_sink_) {
        error_sink_(message);
    }
}

long long WebMCore::decoder_pid() {
    std::lock_guard guard(reader_lock);
    return reader_proc ? reader_proc->pid() : 0;
}

namespace {

bool on_gui_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

void WebMCore::ensure_meta(bool through_warm) {
    if (duration.load() > 0) {
        return;
    }
    const FfmpegLocator& locator = FfmpegLocator::instance();
    if (!locator.available()) {
        return;
    }
    const auto take = [this](long long count, double seconds) {
        if (count > 0 && seconds > 0) {
            frame_count.store(count);
            duration.store(seconds);
            fps.store(static_cast<double>(count) / seconds);
            frame_count_exact.store(true);
        }
    };
    try {
        const std::string key = media_meta_key(path);
        if (const auto hit = MetaMemoryCache::instance().get(key)) {
            take(hit->frames, hit->duration);
            return;
        }
        if (const auto entry = MetaFileCache::instance().lookup(key)) {
            take(entry->frames, entry->duration);
            MetaMemoryCache::instance().put(key, *entry);
            return;
        }
        if (session_ending()) {
            return;
        }
        if (!through_warm && on_gui_thread()) {
            if (!meta_bg_kicked.exchange(true)) {
                meta_thread = std::make_shared<NamedThread>("pet-warm-meta");
                // The thread shares the core, so it may outlive the clip.
                meta_thread->start([core = shared_from_this()] { core->ensure_meta(true); });
            }
            return;
        }
        const MediaMeta meta = probe_frame_count(locator.ffprobe(), path);
        // Exact only when the probe itself gave both.
        take(meta.frames, meta.duration);
        MetaMemoryCache::instance().put(key, MetaPair{meta.frames, meta.duration});
        MetaFileCache::instance().save_entry(key, meta.frames, meta.duration);
    } catch (const std::exception& error) {
        log::warning("webm 元数据读取失败 " + path_text + ": " + error.what());
    }
}

}  // namespace pet::media
