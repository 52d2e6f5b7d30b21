#include "pet/media/menu_thumbnails.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>

#include "pet/base/cache_dir.h"
#include "pet/base/file_bytes.h"
#include "pet/base/file_signature.h"
#include "pet/base/logging.h"
#include "pet/media/decoder_process.h"
#include "pet/media/decoder_session.h"
#include "pet/media/ffmpeg_decoder.h"
#include "pet/media/ffmpeg_locator.h"

namespace pet::media {
namespace fs = std::filesystem;

namespace {

// Far above a 128 × 128 PNG; anything larger is not ours.
constexpr std::size_t THUMB_FILE_CAP_BYTES = 4u * 1024 * 1024;
constexpr double DEFAULT_FPS = 24.0;
constexpr int DEFAULT_W = 640;
constexpr int DEFAULT_H = 360;
// fps × duration beyond this is a broken report, not a clip.
constexpr double MAX_FRAME_COUNT = 1e7;

long long mtime_ns_of(const struct stat& info) {
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

bool ends_with_gif(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".gif";
}

QImage decode_gif(const fs::path& path) {
    const QString name = QString::fromStdString(path.string());
    QImageReader reader(name, "gif");
    const long long target = representative_frame_index(std::max(1, reader.imageCount()));
    if (target == 0) {
        return reader.read();
    }
    if (reader.jumpToImage(static_cast<int>(target))) {
        return reader.read();
    }
    QImageReader again(name, "gif");
    QImage image;
    for (long long i = 0; i <= target; ++i) {
        image = again.read();
        if (image.isNull()) {
            break;
        }
    }
    return image;
}

QImage decode_webm(const fs::path& path) {
    if (!FfmpegLocator::instance().available()) {
        return {};
    }
    ensure_ffmpeg_exe();
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(THUMB_DECODE_TIMEOUT_S));
    const auto expired = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
    // Only this thread ever ends the child.
    DecoderEndLock end_lock;
    try {
        DecoderSession session(FfmpegLocator::instance().ffmpeg(), path, ffmpeg_input_params(),
                               expired, DecoderRecord{}, end_lock);
        const StreamHeader header = session.read_header();
        const double fps = header.fps > 0.0 ? header.fps : DEFAULT_FPS;
        const double duration = header.duration > 0.0 ? header.duration : 0.0;
        const bool sized = header.width > 0 && header.height > 0;
        const int width = sized ? header.width : DEFAULT_W;
        const int height = sized ? header.height : DEFAULT_H;
        const double estimate = std::nearbyint(fps * duration);
        const long long count =
            std::isfinite(estimate)
                ? static_cast<long long>(std::clamp(estimate, 1.0, MAX_FRAME_COUNT))
                : 1;
        const long long target = representative_frame_index(count);
        for (long long index = 0;; ++index) {
            const std::optional<QByteArray> frame = session.next_frame();
            if (!frame) {
                return {};
            }
            if (index < target) {
                continue;
            }
            if (frame->size() != static_cast<qsizetype>(width) * height * 4) {
                return {};
            }
            const QImage wrapped(reinterpret_cast<const uchar*>(frame->constData()), width, height,
                                 width * 4, QImage::Format_RGBA8888);
            return wrapped.copy();
        }
    } catch (const std::exception& error) {
        log::warning("菜单缩略图解码失败 " + path.string() + ": " + error.what());
    } catch (...) {
    }
    return {};
}

bool write_all(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += n;
    }
    return true;
}

// Created anew: a leftover of a dead writer with our process and thread id,
// or a link planted in its place, is removed rather than written through.
int open_exclusive(const fs::path& path) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
        ::unlink(path.c_str());
    }
    return -1;
}

class SlotHold {
  public:
    explicit SlotHold(std::counting_semaphore<THUMB_DECODE_SLOTS>& semaphore)
        : semaphore_(semaphore) {
        semaphore_.acquire();
    }
    ~SlotHold() { semaphore_.release(); }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

  private:
    std::counting_semaphore<THUMB_DECODE_SLOTS>& semaphore_;
};

}  // namespace

long long representative_frame_index(long long frame_count, double fraction) {
    const long long count = std::max(1LL, frame_count);
    const double raw = static_cast<double>(count - 1) * fraction;
    if (!std::isfinite(raw) || raw <= 0.0) {
        return 0;
    }
    return std::min(count - 1, static_cast<long long>(std::min(raw, double(count - 1))));
}

QImage scale_to_thumbnail(const QImage& image) {
    if (image.isNull() || std::max(image.width(), image.height()) <= THUMB_MAX_SIDE) {
        return image;
    }
    return image.scaled(THUMB_MAX_SIDE, THUMB_MAX_SIDE, Qt::KeepAspectRatio,
                        Qt::SmoothTransformation);
}

std::string thumbnail_file_name(const std::string& path_text, long long mtime_ns, long long size) {
    const std::string joined =
        path_text + "|" + std::to_string(mtime_ns) + "|" + std::to_string(size);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(joined.data(), static_cast<qsizetype>(joined.size())), QCryptographicHash::Sha1);
    return digest.toHex().toStdString() + ".png";
}

QImage decode_representative_image(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return {};
    }
    return ends_with_gif(path) ? decode_gif(path) : decode_webm(path);
}

void trim_thumbnail_dir(const fs::path& dir, std::size_t keep) {
    std::vector<std::pair<long long, fs::path>> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& file = it->path();
        struct stat info {};
        if (file.extension() != ".png" || ::lstat(file.c_str(), &info) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        files.emplace_back(mtime_ns_of(info), file);
    }
    if (files.size() <= keep) {
        return;
    }
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i + keep < files.size(); ++i) {
        fs::remove(files[i].second, ec);
    }
}

MenuThumbnails::MenuThumbnails() : MenuThumbnails(Options{}) {}

MenuThumbnails::MenuThumbnails(Options options) : options_(std::move(options)) {}

MenuThumbnails& MenuThumbnails::shared() {
    static MenuThumbnails instance;
    return instance;
}

fs::path MenuThumbnails::cache_dir() const {
    return options_.dir ? options_.dir() : cache_dir_path() / THUMB_DIR_NAME;
}

QImage MenuThumbnails::decode(const fs::path& path) const {
    try {
        return options_.decode ? options_.decode(path) : decode_representative_image(path);
    } catch (...) {
        return {};
    }
}

QImage MenuThumbnails::read_disk(const Key& key) const {
    const FileBytes read = read_file_bytes(cache_dir() / key.file_name, THUMB_FILE_CAP_BYTES);
    if (!read.ok()) {
        return {};
    }
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(read.bytes.data()),
                       static_cast<int>(read.bytes.size()), "PNG");
    // Entries written at full size by earlier versions are scaled here.
    return scale_to_thumbnail(image);
}

void MenuThumbnails::write_disk(const Key& key, const QImage& image) const {
    const std::optional<fs::path> dir = ensure_private_dir(cache_dir());
    if (!dir) {
        return;
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
            return;
        }
    }
    // Unique per writer: other processes of the program share the folder.
    const fs::path temp = *dir / ("." + key.file_name + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(::gettid()) + ".tmp");
    const int fd = open_exclusive(temp);
    if (fd >= 0) {
        const bool written = write_all(fd, png);
        const bool closed = ::close(fd) == 0;
        // A reader never sees a half-written picture: it appears whole.
        if (written && closed && ::rename(temp.c_str(), (*dir / key.file_name).c_str()) == 0) {
            trim_thumbnail_dir(*dir);
        }
    }
    ::unlink(temp.c_str());
}

void MenuThumbnails::remember_locked(const std::string& key, const QImage& image) {
    if (const auto found = index_.find(key); found != index_.end()) {
        memory_.erase(found->second);
        index_.erase(found);
    }
    while (memory_.size() >= THUMB_MEMORY_LIMIT) {
        index_.erase(memory_.front().first);
        memory_.pop_front();
    }
    memory_.emplace_back(key, image);
    index_[key] = std::prev(memory_.end());
}

QImage MenuThumbnails::thumbnail(const fs::path& path) {
    Key key;
    {
        std::error_code ec;
        const fs::path resolved = fs::canonical(path, ec);
        const auto signature = ec ? std::nullopt : file_signature(resolved);
        if (!signature) {
            return {};
        }
        const long long mtime_ns = signature->mtime_ns;
        const long long size = signature->size;
        key.text = resolved.string() + "|" + std::to_string(mtime_ns) + "|" + std::to_string(size);
        key.file_name = thumbnail_file_name(resolved.string(), mtime_ns, size);
    }

    std::promise<void> done;
    std::shared_future<void> other;
    {
        std::lock_guard guard(lock_);
        if (const auto hit = index_.find(key.text); hit != index_.end()) {
            return hit->second->second;
        }
        const QImage stored = read_disk(key);
        if (!stored.isNull()) {
            remember_locked(key.text, stored);
            return stored;
        }
        if (const auto running = in_flight_.find(key.text); running != in_flight_.end()) {
            other = running->second;
        } else {
            in_flight_.emplace(key.text, done.get_future().share());
        }
    }

    if (other.valid()) {
        if (options_.on_wait) {
            options_.on_wait();
        }
        // The owner signals on every path, but its decode may hang or its
        // slot may be long in coming: the bound keeps a menu from waiting
        // for ever.
        if (other.wait_for(std::chrono::duration<double>(options_.wait_s)) !=
            std::future_status::ready) {
            return {};
        }
        std::lock_guard guard(lock_);
        const auto hit = index_.find(key.text);
        return hit != index_.end() ? hit->second->second : QImage();
    }

    QImage image;
    try {
        {
            SlotHold slot(slots_);
            image = scale_to_thumbnail(decode(path));
        }
        if (!image.isNull()) {
            {
                std::lock_guard guard(lock_);
                remember_locked(key.text, image);
            }
            write_disk(key, image);
        }
    } catch (...) {
        image = QImage();
    }
    {
        std::lock_guard guard(lock_);
        in_flight_.erase(key.text);
    }
    done.set_value();
    return image;
}

QImage decode_representative_frame(const fs::path& path) {
    return MenuThumbnails::shared().thumbnail(path);
}

}  // namespace pet::media
