#include "pet/media/decoded_frames.h"

#include <cmath>
#include <mutex>

#include "pet/base/byte_budget_lru.h"

namespace pet::media {

namespace {

struct Table {
    std::mutex lock;
    ByteBudgetLru<std::string, QImage> frames{DECODED_FRAMES_BUDGET_BYTES};
};

Table& table() {
    static Table instance;
    return instance;
}

std::string text_of(const KeptFrameKey& key) {
    std::string text = key.identity;
    if (key.size.isValid()) {
        text += '@' + std::to_string(key.size.width()) + 'x' + std::to_string(key.size.height());
    }
    const long hundredths = std::isfinite(key.dpr) ? std::lround(key.dpr * 100.0) : 100;
    if (hundredths != 100) {
        text += '*' + std::to_string(hundredths);
    }
    return text;
}

KeptFrameKey file_key(const std::filesystem::path& path, QSize size) {
    return KeptFrameKey{path.string(), size, 1.0};
}

}  // namespace

std::optional<QImage> kept_frame(const KeptFrameKey& key) {
    const std::string text = text_of(key);
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    return kept.frames.get(text);
}

bool frame_kept(const KeptFrameKey& key) {
    const std::string text = text_of(key);
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    return kept.frames.touch(text);
}

void keep_frame(const KeptFrameKey& key, const QImage& image) {
    if (image.isNull() || key.identity.empty()) {
        return;
    }
    const std::string text = text_of(key);
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    kept.frames.put(text, image, image.sizeInBytes());
}

std::optional<QImage> kept_frame(const std::filesystem::path& path, QSize size) {
    return kept_frame(file_key(path, size));
}

void keep_frame(const std::filesystem::path& path, QSize size, const QImage& image) {
    keep_frame(file_key(path, size), image);
}

long long kept_frame_bytes() {
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    return kept.frames.total_bytes();
}

}  // namespace pet::media
