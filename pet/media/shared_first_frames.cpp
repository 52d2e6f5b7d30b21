#include "pet/media/shared_first_frames.h"

#include <algorithm>

#include "pet/media/first_frame_registry.h"
#include "pet/media/media_file_key.h"

namespace pet::media {

SharedFirstFrames& SharedFirstFrames::instance() {
    static SharedFirstFrames table;
    return table;
}

void SharedFirstFrames::set_budget(long long max_bytes) {
    std::lock_guard guard(lock_);
    budget_ = std::max(0LL, max_bytes);
}

long long SharedFirstFrames::total_bytes() const {
    std::lock_guard guard(lock_);
    return total_;
}

void SharedFirstFrames::put(const std::string& key, const QImage& image) {
    if (image.isNull()) {
        return;
    }
    std::lock_guard guard(lock_);
    if (const auto found = index_.find(key); found != index_.end()) {
        total_ -= found->second->bytes;
        entries_.erase(found->second);
        index_.erase(found);
    }
    const long long bytes = static_cast<long long>(image.width()) * image.height() * 4;
    entries_.push_back(Entry{key, image, bytes});
    index_[key] = std::prev(entries_.end());
    total_ += bytes;
    trim();
}

void SharedFirstFrames::trim() {
    while (total_ > budget_ && entries_.size() > 1) {
        auto victim = std::find_if(entries_.begin(), entries_.end(), [this](const Entry& entry) {
            return !pinned_.count(entry.key);
        });
        if (victim == entries_.end()) {
            victim = entries_.begin();  // all pinned: the oldest goes anyway
        }
        total_ -= victim->bytes;
        index_.erase(victim->key);
        entries_.erase(victim);
    }
}

QImage SharedFirstFrames::get(const std::string& key) {
    std::lock_guard guard(lock_);
    const auto found = index_.find(key);
    if (found == index_.end()) {
        return {};
    }
    entries_.splice(entries_.end(), entries_, found->second);
    return found->second->image;
}

bool SharedFirstFrames::contains(const std::string& key) const {
    std::lock_guard guard(lock_);
    return index_.count(key) != 0;
}

void SharedFirstFrames::pin(const std::string& key) {
    std::lock_guard guard(lock_);
    pinned_.insert(key);
    if (const auto found = index_.find(key); found != index_.end()) {
        entries_.splice(entries_.end(), entries_, found->second);
    }
}

void SharedFirstFrames::share_first_frame(const std::filesystem::path& path, const QImage& image) {
    if (const auto key = ffr_share_key(path)) {
        put(*key, image);
    }
}

QImage SharedFirstFrames::shared_first_frame(const std::filesystem::path& path) {
    const auto key = ffr_share_key(path);
    return key ? get(*key) : QImage();
}

bool SharedFirstFrames::shared_first_frame_ready(const std::filesystem::path& path) const {
    const auto key = ffr_share_key(path);
    return key && contains(*key);
}

void SharedFirstFrames::pin_shared_first_frame(const std::filesystem::path& path) {
    if (const auto key = ffr_share_key(path)) {
        pin(*key);
    }
}

void set_first_frame_budget(long long max_bytes) {
    FirstFrameRegistry::instance().set_budget(max_bytes);
    SharedFirstFrames::instance().set_budget(max_bytes);
}

}  // namespace pet::media
