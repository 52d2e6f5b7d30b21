// Menu thumbnails: one decode per file version however many threads ask,
// the disk cache across program starts, and waiters that give up on a
// decode that never ends.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QColor>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include "pet/media/menu_thumbnails.h"
#include "pet/media/spawn_funnel.h"
#include "webm_fixture.h"

namespace pet::media {
namespace {

namespace fs = std::filesystem;

// Generous: only a broken implementation ever waits this long.
constexpr auto LONG_WAIT = std::chrono::seconds(60);

// Opens once and stays open.
class Gate {
  public:
    void open() {
        {
            std::lock_guard guard(lock_);
            open_ = true;
        }
        cv_.notify_all();
    }
    bool wait() {
        std::unique_lock hold(lock_);
        return cv_.wait_for(hold, LONG_WAIT, [this] { return open_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool open_ = false;
};

fs::path temp_root(const QTemporaryDir& tmp) {
    return fs::path(tmp.path().toStdString());
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

QImage solid(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(Qt::red);
    return image;
}

std::vector<fs::path> entries_in(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        found.push_back(entry.path());
    }
    return found;
}

TEST(MenuThumbnails, RepresentativeFrameAndScaling) {
    const std::vector<std::pair<long long, long long>> indices = {
        {100, 61}, {1, 0}, {0, 0}, {-3, 0}, {2, 0}, {10, 5}, {3, 1}};
    for (const auto& [count, index] : indices) {
        EXPECT_EQ(representative_frame_index(count), index) << count;
    }
    EXPECT_EQ(representative_frame_index(10, 1.5), 9);  // kept inside the clip

    EXPECT_EQ(scale_to_thumbnail(solid(640, 360)).size(), QSize(128, 72));
    EXPECT_EQ(scale_to_thumbnail(solid(90, 300)).size(), QSize(38, 128));
    EXPECT_EQ(scale_to_thumbnail(solid(128, 20)).size(), QSize(128, 20));
    EXPECT_TRUE(scale_to_thumbnail(QImage()).isNull());

    const std::string name = thumbnail_file_name("/a/b.webm", 1700000000123456789LL, 4096);
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{40}\\.png"))) << name;
    EXPECT_NE(name, thumbnail_file_name("/a/b.webm", 1700000000123456789LL, 4097));
}

TEST(MenuThumbnails, TwoThreadsOneDecodeThenTheDiskCache) {
    QTemporaryDir tmp;
    const fs::path cache = temp_root(tmp) / "thumbs";
    const fs::path clip = testing::make_clip(temp_root(tmp), "wave.webm", 12);

    std::atomic<int> decodes{0};
    Gate second_waits;
    MenuThumbnails::Options options;
    options.dir = [cache] { return cache; };
    options.decode = [&](const fs::path& path) {
        ++decodes;
        // The other caller must find this decode running, not its result.
        EXPECT_TRUE(second_waits.wait());
        return decode_representative_image(path);
    };
    options.on_wait = [&] { second_waits.open(); };
    const long long spawned_before = spawn_counts().ff_spawn_dec;
    {
        MenuThumbnails thumbs(options);
        auto first = std::async(std::launch::async, [&] { return thumbs.thumbnail(clip); });
        auto second = std::async(std::launch::async, [&] { return thumbs.thumbnail(clip); });
        for (QImage image : {first.get(), second.get()}) {
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(128, 72));
            // The fixture's opaque red box sits in the middle of the canvas.
            EXPECT_GT(image.pixelColor(64, 36).red(), 240);
            EXPECT_LT(image.pixelColor(64, 36).green(), 20);
            EXPECT_EQ(image.pixelColor(64, 36).alpha(), 255);
        }
    }
    EXPECT_EQ(decodes.load(), 1);
    EXPECT_EQ(spawn_counts().ff_spawn_dec - spawned_before, 1);
    const std::vector<fs::path> files = entries_in(cache);
    ASSERT_EQ(files.size(), 1u);  // the temporary file is gone
    EXPECT_EQ(files[0].filename().string(), thumbnail_file_name(
                                                fs::canonical(clip).string(),
                                                [&] {
                                                    struct stat info {};
                                                    ::stat(clip.c_str(), &info);
                                                    return info.st_mtim.tv_sec * 1000000000LL +
                                                           info.st_mtim.tv_nsec;
                                                }(),
                                                static_cast<long long>(fs::file_size(clip))));
    struct stat dir_info {};
    ASSERT_EQ(::stat(cache.c_str(), &dir_info), 0);
    EXPECT_EQ(dir_info.st_mode & 0777, 0700u);

    // A later start reads the disk cache and decodes nothing.
    options.on_wait = {};
    MenuThumbnails later(options);
    second_waits.open();
    const QImage again = later.thumbnail(clip);
    EXPECT_EQ(again.size(), QSize(128, 72));
    EXPECT_EQ(decodes.load(), 1);
    EXPECT_EQ(spawn_counts().ff_spawn_dec - spawned_before, 1);
}

// Which of two requests finished first, waiting at most LONG_WAIT.
template <typename T>
int first_ready(std::future<T>& a, std::future<T>& b) {
    const auto deadline = std::chrono::steady_clock::now() + LONG_WAIT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (a.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
            return 0;
        }
        if (b.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready) {
            return 1;
        }
    }
    return -1;
}

TEST(MenuThumbnails, WaiterGetsNothingWhenTheOwnersDecodeHangsOrFails) {
    QTemporaryDir tmp;
    const fs::path clip = temp_root(tmp) / "a.webm";
    write_file(clip, "not really a clip");
    Gate owner_may_finish;
    std::atomic<int> decodes{0};
    MenuThumbnails::Options options;
    options.dir = [cache = temp_root(tmp) / "thumbs"] { return cache; };
    options.decode = [&](const fs::path&) {
        ++decodes;
        EXPECT_TRUE(owner_may_finish.wait());
        return solid(300, 300);
    };
    options.wait_s = 0.05;
    MenuThumbnails thumbs(options);

    // Whichever asks second waits for the hung decode, and gives up.
    std::future<QImage> requests[2] = {
        std::async(std::launch::async, [&] { return thumbs.thumbnail(clip); }),
        std::async(std::launch::async, [&] { return thumbs.thumbnail(clip); })};
    const int waiter = first_ready(requests[0], requests[1]);
    ASSERT_NE(waiter, -1) << "the waiter stayed blocked on the hung decode";
    EXPECT_TRUE(requests[waiter].get().isNull());
    owner_may_finish.open();
    EXPECT_EQ(requests[1 - waiter].get().size(), QSize(128, 128));
    EXPECT_EQ(decodes.load(), 1);

    // An owner that fails hands its waiter nothing, at once.
    const fs::path other = temp_root(tmp) / "b.webm";
    write_file(other, "another");
    Gate owner_decoding;
    Gate failing_owner_may_finish;
    options.wait_s = THUMB_WAIT_S;
    options.decode = [&](const fs::path&) {
        ++decodes;
        owner_decoding.open();
        EXPECT_TRUE(failing_owner_may_finish.wait());
        return QImage();
    };
    options.on_wait = [&] { failing_owner_may_finish.open(); };
    MenuThumbnails failing(options);
    auto owner = std::async(std::launch::async, [&] { return failing.thumbnail(other); });
    ASSERT_TRUE(owner_decoding.wait());
    EXPECT_TRUE(failing.thumbnail(other).isNull());
    EXPECT_TRUE(owner.get().isNull());
    EXPECT_EQ(decodes.load(), 2);
}

TEST(MenuThumbnails, FailuresAreNotCachedAndANewVersionDecodesAgain) {
    QTemporaryDir tmp;
    const fs::path clip = temp_root(tmp) / "b.webm";
    write_file(clip, "v1");
    std::atomic<int> decodes{0};
    bool fail = true;
    MenuThumbnails::Options options;
    options.dir = [cache = temp_root(tmp) / "thumbs"] { return cache; };
    options.decode = [&](const fs::path&) {
        ++decodes;
        return fail ? QImage() : solid(64, 32);
    };
    MenuThumbnails thumbs(options);
    EXPECT_TRUE(thumbs.thumbnail(clip).isNull());
    fail = false;
    EXPECT_EQ(thumbs.thumbnail(clip).size(), QSize(64, 32));
    EXPECT_EQ(thumbs.thumbnail(clip).size(), QSize(64, 32));
    EXPECT_EQ(decodes.load(), 2);
    write_file(clip, "version two");  // a new size: a new key
    EXPECT_FALSE(thumbs.thumbnail(clip).isNull());
    EXPECT_EQ(decodes.load(), 3);
    EXPECT_EQ(entries_in(temp_root(tmp) / "thumbs").size(), 2u);
    EXPECT_TRUE(thumbs.thumbnail(temp_root(tmp) / "missing.webm").isNull());
    EXPECT_EQ(decodes.load(), 3);
}

TEST(MenuThumbnails, DiskCacheKeepsTheNewest256) {
    QTemporaryDir tmp;
    const fs::path cache = temp_root(tmp) / "thumbs";
    fs::create_directories(cache);
    ::chmod(cache.c_str(), 0700);
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 0; i < 256; ++i) {
        const fs::path old = cache / (std::to_string(i) + ".png");
        write_file(old, "x");
        fs::last_write_time(old, base + std::chrono::seconds(i));
    }
    write_file(cache / "note.txt", "not a thumbnail");
    const fs::path clip = temp_root(tmp) / "c.webm";
    write_file(clip, "c");
    MenuThumbnails::Options options;
    options.dir = [cache] { return cache; };
    options.decode = [](const fs::path&) { return solid(10, 10); };
    MenuThumbnails thumbs(options);
    ASSERT_FALSE(thumbs.thumbnail(clip).isNull());
    EXPECT_FALSE(fs::exists(cache / "0.png"));
    EXPECT_TRUE(fs::exists(cache / "1.png"));
    EXPECT_TRUE(fs::exists(cache / "note.txt"));
    EXPECT_EQ(entries_in(cache).size(), 257u);  // 256 pictures and the note
}

TEST(MenuThumbnails, TemporaryFileNeverFollowsAPlantedLink) {
    QTemporaryDir tmp;
    const fs::path cache = temp_root(tmp) / "thumbs";
    fs::create_directories(cache);
    ::chmod(cache.c_str(), 0700);
    const fs::path clip = temp_root(tmp) / "d.webm";
    write_file(clip, "d");
    const fs::path victim = temp_root(tmp) / "victim.txt";
    write_file(victim, "keep me");
    struct stat info {};
    ASSERT_EQ(::stat(fs::canonical(clip).c_str(), &info), 0);
    const std::string name = thumbnail_file_name(
        fs::canonical(clip).string(), info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
        static_cast<long long>(info.st_size));
    // The writer's temporary name on this thread.
    const fs::path planted = cache / ("." + name + "." + std::to_string(::getpid()) + "." +
                                      std::to_string(::gettid()) + ".tmp");
    fs::create_symlink(victim, planted);
    MenuThumbnails::Options options;
    options.dir = [cache] { return cache; };
    options.decode = [](const fs::path&) { return solid(10, 10); };
    MenuThumbnails thumbs(options);
    ASSERT_FALSE(thumbs.thumbnail(clip).isNull());
    std::ifstream in(victim);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cache / name)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(planted)));
}

TEST(MenuThumbnails, GifGivesItsRepresentativeFrame) {
    QTemporaryDir tmp;
    const fs::path gif = temp_root(tmp) / "Wave.GIF";
    // Ten black 200×100 frames but for frame 5, the representative one, red.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "nullsrc=s=200x100:r=10,format=rgb24,geq=r='255*eq(N,5)':g=0:b=0",
                            "-frames:v", "10", QString::fromStdString(gif.string())});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    std::vector<int> reds;
    QImageReader reader(QString::fromStdString(gif.string()));
    for (QImage frame = reader.read(); !frame.isNull(); frame = reader.read()) {
        reds.push_back(frame.pixelColor(100, 50).red());
    }
    ASSERT_EQ(reds.size(), 10u);
    ASSERT_GT(reds[5], 200);
    ASSERT_LT(reds[4], 50);
    ASSERT_LT(reds[6], 50);
    const QImage full = decode_representative_image(gif);
    ASSERT_EQ(full.size(), QSize(200, 100));
    EXPECT_EQ(full.pixelColor(100, 50).red(), reds[5]);  // frame int(9 × 0.62)
    MenuThumbnails::Options options;
    options.dir = [cache = temp_root(tmp) / "thumbs"] { return cache; };
    EXPECT_EQ(MenuThumbnails(options).thumbnail(gif).size(), QSize(128, 64));
}

}  // namespace
}  // namespace pet::media
