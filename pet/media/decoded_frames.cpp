#include "pet/media/decoded_frames.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "pet/base/byte_budget_lru.h"
#include "pet/base/image_bounds.h"

namespace pet::media {

namespace {

struct Table {
    std::mutex lock;
    ByteBudgetLru<std::string, VisibleFrame> frames{DECODED_FRAMES_BUDGET_BYTES};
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

// A visible box this much of the frame or more is not worth a copy.
constexpr double WHOLE_ENOUGH = 0.75;

}  // namespace

VisibleFrame visible_part(const QImage& frame) {
    VisibleFrame visible{frame, QPoint(0, 0), frame.size()};
    // Only 32-bit frames are cut, the form every decoder here gives.
    if (frame.isNull() || !frame.hasAlphaChannel() || frame.depth() != 32) {
        return visible;
    }
    const std::optional<QRect> box = opaque_pixel_box(frame);
    if (!box) {
        VisibleFrame nothing = nothing_visible(frame.size(), frame.format());
        nothing.image.setDevicePixelRatio(frame.devicePixelRatio());
        return nothing;
    }
    const double area = double(frame.width()) * frame.height();
    if (double(box->width()) * box->height() >= WHOLE_ENOUGH * area) {
        return visible;
    }
    visible.image = frame.copy(*box);
    visible.image.setDevicePixelRatio(frame.devicePixelRatio());
    visible.offset = box->topLeft();
    return visible;
}

VisibleFrame nothing_visible(QSize canvas, QImage::Format format) {
    QImage nothing(1, 1, format);
    nothing.fill(Qt::transparent);
    return {std::move(nothing), QPoint(0, 0), canvas};
}

QImage whole_frame(const VisibleFrame& visible) {
    if (visible.image.isNull() || visible.image.size() == visible.canvas) {
        return visible.image;
    }
    QImage whole(visible.canvas, visible.image.format());
    if (whole.isNull()) {
        return {};
    }
    whole.setDevicePixelRatio(visible.image.devicePixelRatio());
    // Zero bytes are transparent in every format with alpha.
    std::memset(whole.bits(), 0, static_cast<std::size_t>(whole.sizeInBytes()));
    const QRect placed = QRect(visible.offset, visible.image.size()) & whole.rect();
    if (placed.isEmpty()) {
        return whole;
    }
    for (int y = placed.top(); y <= placed.bottom(); ++y) {
        const QPoint from = QPoint(placed.left(), y) - visible.offset;
        std::memcpy(whole.scanLine(y) + placed.left() * 4,
                    visible.image.constScanLine(from.y()) + from.x() * 4,
                    static_cast<std::size_t>(placed.width()) * 4);
    }
    return whole;
}

std::optional<VisibleFrame> kept_visible_frame(const KeptFrameKey& key) {
    const std::string text = text_of(key);
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    return kept.frames.get(text);
}

std::optional<QImage> kept_frame(const KeptFrameKey& key) {
    std::optional<VisibleFrame> visible = kept_visible_frame(key);
    if (!visible) {
        return std::nullopt;
    }
    return whole_frame(*visible);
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
    keep_visible_frame(key, visible_part(image));
}

void keep_visible_frame(const KeptFrameKey& key, VisibleFrame visible) {
    if (visible.image.isNull() || key.identity.empty()) {
        return;
    }
    const long long bytes = visible.image.sizeInBytes();
    const std::string text = text_of(key);
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    kept.frames.put(text, std::move(visible), bytes);
}

std::optional<QImage> kept_frame(const std::filesystem::path& path, QSize size) {
    return kept_frame(file_key(path, size));
}

std::optional<VisibleFrame> kept_visible_frame(const std::filesystem::path& path, QSize size) {
    return kept_visible_frame(file_key(path, size));
}

bool frame_kept(const std::filesystem::path& path, QSize size) {
    return frame_kept(file_key(path, size));
}

void keep_visible_frame(const std::filesystem::path& path, QSize size, VisibleFrame visible) {
    keep_visible_frame(file_key(path, size), std::move(visible));
}

long long kept_frame_bytes() {
    Table& kept = table();
    std::lock_guard guard(kept.lock);
    return kept.frames.total_bytes();
}

}  // namespace pet::media
