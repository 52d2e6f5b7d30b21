#include "pet/media/decoded_frames.h"

#include <mutex>
#include <string>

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

std::string key_of(const std::filesystem::path& path, QSize size) {
    std::string key = path.string();
    if (size.isValid()) {
        key += '@' + std::to_string(size.width()) + 'x' + std::to_string(size.height());
    }
    return key;
}

}  // namespace

std::optional<QImage> kept_frame(const std::filesystem::path& path, QSize size) {
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    return kept.frames.get(key_of(path, size));
}

void keep_frame(const std::filesystem::path& path, QSize size, const QImage& image) {
    if (image.isNull() || path.empty()) {
        return;
    }
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    kept.frames.put(key_of(path, size), image, image.sizeInBytes());
}

long long kept_frame_bytes() {
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    return kept.frames.total_bytes();
}

}  // namespace pet::media
