#include "pet/media/sequence_frame_decode.h"

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "pet/base/file_bytes.h"
#include "pet/base/image_bounds.h"
#include "pet/media/webp_image.h"

namespace pet::media {

namespace {

// A generation's files are never rewritten, so a path names its pixels;
// the length guards the box against a file replaced all the same.
struct VisibleBox {
    std::size_t file_bytes = 0;
    QSize source;
    std::optional<QRect> box;  // nothing: the frame is wholly transparent
};

struct VisibleBoxes {
    std::mutex lock;
    std::unordered_map<std::string, VisibleBox> boxes;
};

VisibleBoxes& visible_boxes() {
    static auto* boxes = new VisibleBoxes();  // decoding threads use it until the very end
    return *boxes;
}

std::optional<VisibleBox> known_box(const std::string& key, std::size_t file_bytes) {
    VisibleBoxes& boxes = visible_boxes();
    std::lock_guard guard(boxes.lock);
    const auto it = boxes.boxes.find(key);
    if (it == boxes.boxes.end() || it->second.file_bytes != file_bytes) {
        return std::nullopt;
    }
    return it->second;
}

void remember_box(const std::string& key, const VisibleBox& box) {
    VisibleBoxes& boxes = visible_boxes();
    std::lock_guard guard(boxes.lock);
    if (boxes.boxes.size() >= VISIBLE_BOXES_KEPT) {
        boxes.boxes.clear();
    }
    boxes.boxes.insert_or_assign(key, box);
}

}  // namespace

VisibleFrame decode_sequence_frame(const std::filesystem::path& path, QSize size) {
    const FileBytes file = read_file_bytes(path, LARGE_FILE_CAP_BYTES);
    if (!file.ok()) {
        return {};
    }
    const std::string key = path.string();
    std::optional<VisibleBox> known = known_box(key, file.bytes.size());
    if (!known) {
        // One buffer per decoding thread: fresh pages for a whole frame at
        // every first decode cost more than the decode itself.
        thread_local QImage whole;
        if (!decode_webp_into(file.bytes, whole)) {
            return {};
        }
        known = VisibleBox{file.bytes.size(), whole.size(), opaque_pixel_box(whole)};
        remember_box(key, *known);
    }
    return decode_webp_cropped(file.bytes,
                               scaled_crop(known->source, size, known->box.value_or(QRect())));
}

std::size_t known_visible_boxes() {
    VisibleBoxes& boxes = visible_boxes();
    std::lock_guard guard(boxes.lock);
    return boxes.boxes.size();
}

void forget_visible_boxes() {
    VisibleBoxes& boxes = visible_boxes();
    std::lock_guard guard(boxes.lock);
    boxes.boxes.clear();
}

}  // namespace pet::media
