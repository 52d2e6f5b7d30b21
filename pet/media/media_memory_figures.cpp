#include "pet/media/media_memory_figures.h"

#include "pet/media/first_frame_registry.h"

namespace pet::media {

LiveWebMClips& LiveWebMClips::instance() {
    static LiveWebMClips clips;
    return clips;
}

void LiveWebMClips::enter(const DisplayFrameFigures* clip) {
    std::lock_guard guard(lock_);
    clips_.insert(clip);
}

void LiveWebMClips::leave(const DisplayFrameFigures* clip) {
    std::lock_guard guard(lock_);
    clips_.erase(clip);
}

LiveWebMClips::Totals LiveWebMClips::totals() const {
    Totals out;
    std::lock_guard guard(lock_);
    out.clips = static_cast<std::int64_t>(clips_.size());
    for (const DisplayFrameFigures* clip : clips_) {
        if (const std::int64_t bytes = clip->image_bytes.load(); bytes > 0) {
            ++out.img_clips;
            out.img_bytes += bytes;
        }
        if (const std::int64_t bytes = clip->pixmap_bytes.load(); bytes > 0) {
            ++out.pm_clips;
            out.pm_bytes += bytes;
        }
    }
    return out;
}

std::string reader_queue_text(const std::vector<mem_debug::ReaderLoad>& readers) {
    if (readers.empty()) {
        return "-";
    }
    std::string text;
    for (const mem_debug::ReaderLoad& reader : readers) {
        if (!text.empty()) {
            text += ",";
        }
        text += reader.label + ":" + std::to_string(reader.frames) + "f/" +
                std::to_string(reader.bytes / 1024) + "K";
    }
    return text;
}

json::Json media_memory_figures() {
    const std::vector<mem_debug::ReaderLoad> readers = mem_debug::live_readers();
    std::int64_t q_frames = 0;
    std::int64_t q_bytes = 0;
    for (const mem_debug::ReaderLoad& reader : readers) {
        q_frames += reader.frames;
        q_bytes += reader.bytes;
    }
    const LiveWebMClips::Totals clips = LiveWebMClips::instance().totals();
    const FirstFrameRegistry& registry = FirstFrameRegistry::instance();

    json::Json out = json::Json::object();
    out["clips"] = clips.clips;
    out["readers"] = static_cast<std::int64_t>(readers.size());
    out["q_frames"] = q_frames;
    out["q_bytes"] = q_bytes;
    out["ff_bytes"] = static_cast<std::int64_t>(registry.total_bytes());
    out["ff_clips"] = static_cast<std::int64_t>(registry.live_entry_count());
    out["img_clips"] = clips.img_clips;
    out["img_bytes"] = clips.img_bytes;
    out["pm_clips"] = clips.pm_clips;
    out["pm_bytes"] = clips.pm_bytes;
    out["reader_q"] = reader_queue_text(readers);
    return out;
}

void register_media_memory_collector_once() {
    static std::atomic<bool> registered{false};
    if (!registered.exchange(true)) {
        mem_debug::register_collector(media_memory_figures);
    }
}

}  // namespace pet::media
