#include "pet/media/shared_first_frames.h"

#include <utility>

#include "pet/media/first_frame_registry.h"
#include "pet/media/media_file_key.h"

namespace pet::media {

SharedFirstFrames& SharedFirstFrames::instance() {
    static SharedFirstFrames table;
    return table;
}

namespace {

// The table owns its images, so its budget is hard.
ByteBudgetLru<std::string, VisibleFrame>::Rules table_rules() {
    ByteBudgetLru<std::string, VisibleFrame>::Rules rules;
    rules.min_budget = 0;
    rules.refuse_oversize = false;
    rules.pins_hold = false;
    return rules;
}

}  // namespace

// The registry's default budget until the application sets both.
SharedFirstFrames::SharedFirstFrames()
    : lru_(FirstFrameRegistry::DEFAULT_BUDGET_BYTES, table_rules()) {}

void SharedFirstFrames::set_budget(long long max_bytes) {
    std::lock_guard guard(lock_);
    lru_.set_max_bytes(max_bytes);
}

long long SharedFirstFrames::total_bytes() const {
    std::lock_guard guard(lock_);
    return lru_.total_bytes();
}

void SharedFirstFrames::put(const std::string& key, const QImage& image) {
    put(key, visible_part(image));
}

void SharedFirstFrames::put(const std::string& key, VisibleFrame part) {
    if (part.image.isNull()) {
        return;
    }
    const long long bytes = part.image.sizeInBytes();
    std::lock_guard guard(lock_);
    lru_.put(key, std::move(part), bytes);
}

QImage SharedFirstFrames::get(const std::string& key) {
    return whole_frame(get_part(key));
}

VisibleFrame SharedFirstFrames::get_part(const std::string& key) {
    std::lock_guard guard(lock_);
    return lru_.get(key).value_or(VisibleFrame{});
}

bool SharedFirstFrames::contains(const std::string& key) const {
    std::lock_guard guard(lock_);
    return lru_.contains(key);
}

void SharedFirstFrames::pin(const std::string& key) {
    std::lock_guard guard(lock_);
    lru_.pin(key);
    lru_.touch(key);
}

void SharedFirstFrames::share_first_frame(const std::filesystem::path& path, const QImage& image) {
    share_first_part(path, visible_part(image));
}

void SharedFirstFrames::share_first_part(const std::filesystem::path& path, VisibleFrame part) {
    if (const auto key = ffr_share_key(path)) {
        put(*key, std::move(part));
    }
}

QImage SharedFirstFrames::shared_first_frame(const std::filesystem::path& path) {
    return whole_frame(shared_first_part(path));
}

VisibleFrame SharedFirstFrames::shared_first_part(const std::filesystem::path& path) {
    const auto key = ffr_share_key(path);
    return key ? get_part(*key) : VisibleFrame{};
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
