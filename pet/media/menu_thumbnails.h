// Small pictures of animations for the context menus: one recognisable
// frame of a WebM or GIF file, at most 128 pixels on its longest side,
// decoded once per file version for every pet and menu of the process and
// kept across program starts in the per-user cache folder.
//
// Safe from any thread: menus ask from worker threads with clip_path().
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <semaphore>
#include <string>
#include <unordered_map>

#include <QImage>

namespace pet::media {

// A frame well into the animation: the first frames of many clips look alike.
inline constexpr double REPRESENTATIVE_FRACTION = 0.62;
inline constexpr std::size_t THUMB_MEMORY_LIMIT = 128;
inline constexpr std::size_t THUMB_DISK_LIMIT = 256;
inline constexpr int THUMB_MAX_SIDE = 128;
// A menu full of entries must not start dozens of decoders.
inline constexpr std::ptrdiff_t THUMB_DECODE_SLOTS = 2;
inline constexpr const char* THUMB_DIR_NAME = "kyv-pet-thumbs";
// A WebM decode that has not reached its frame by then is given up, so a
// hung decoder frees its slot.
inline constexpr double THUMB_DECODE_TIMEOUT_S = 30.0;
// How long a caller waits for another thread's decode of the same file
// version: past the decode's own bound plus a turn in the slot queue. A
// waiter that gives up gets no picture; it never blocks a menu for ever.
inline constexpr double THUMB_WAIT_S = 90.0;

// int((c - 1) × fraction) within 0..c - 1, with c = max(1, count).
long long representative_frame_index(long long frame_count,
                                     double fraction = REPRESENTATIVE_FRACTION);

// Fits the image inside 128 × 128 keeping its aspect ratio (smooth
// filtering); a null or small enough image is returned as it is.
QImage scale_to_thumbnail(const QImage& image);

// The disk cache file of one file version: the SHA-1 of
// "<path>|<mtime ns>|<size>" as 40 lower-case hex digits, plus ".png".
std::string thumbnail_file_name(const std::string& path_text, long long mtime_ns, long long size);

// The representative frame at full size: GIF for a ".gif" name (any case),
// WebM through an FFmpeg decoder for anything else; null on any failure.
QImage decode_representative_image(const std::filesystem::path& path);

// Deletes all but the newest `keep` ".png" files of `dir` (by modification
// time); failures are ignored.
void trim_thumbnail_dir(const std::filesystem::path& dir, std::size_t keep = THUMB_DISK_LIMIT);

class MenuThumbnails {
  public:
    using DecodeFn = std::function<QImage(const std::filesystem::path&)>;
    struct Options {
        // The disk cache folder, asked at every use; the per-user cache
        // folder's "kyv-pet-thumbs" when empty.
        std::function<std::filesystem::path()> dir;
        // The full-size decode; decode_representative_image when empty.
        DecodeFn decode;
        double wait_s = THUMB_WAIT_S;
        // Called when a caller starts waiting for another caller's decode.
        std::function<void()> on_wait;
    };

    MenuThumbnails();
    explicit MenuThumbnails(Options options);
    MenuThumbnails(const MenuThumbnails&) = delete;
    MenuThumbnails& operator=(const MenuThumbnails&) = delete;

    // The thumbnail of the file's current version; null on any failure
    // (never cached: the next call tries again).
    QImage thumbnail(const std::filesystem::path& path);

    // The process's instance.
    static MenuThumbnails& shared();

  private:
    struct Key {
        std::string text;  // "<path>|<mtime ns>|<size>"
        std::string file_name;
    };

    std::filesystem::path cache_dir() const;
    QImage read_disk(const Key& key) const;
    void write_disk(const Key& key, const QImage& image) const;
    void remember_locked(const std::string& key, const QImage& image);
    QImage decode(const std::filesystem::path& path) const;

    Options options_;
    std::counting_semaphore<THUMB_DECODE_SLOTS> slots_{THUMB_DECODE_SLOTS};
    std::mutex lock_;
    // Insertion order, oldest first, for the eviction.
    std::list<std::pair<std::string, QImage>> memory_;
    std::unordered_map<std::string, std::list<std::pair<std::string, QImage>>::iterator> index_;
    std::unordered_map<std::string, std::shared_future<void>> in_flight_;
};

// MenuThumbnails::shared().thumbnail(path).
QImage decode_representative_frame(const std::filesystem::path& path);

}  // namespace pet::media
