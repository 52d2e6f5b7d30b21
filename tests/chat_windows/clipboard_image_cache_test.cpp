#include "pet/chat_windows/clipboard_image_cache.h"

#include <chrono>
#include <filesystem>

#include <sys/stat.h>

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include "pet/base/cache_dir.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace pet::chat_windows::modern;

QImage small_image() {
    QImage image(3, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image;
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

class ClipboardCache : public pet::testing::DataDirTest {
  protected:
    fs::path runtime_dir() const { return data_.root() / "runtime"; }
    fs::path cache_folder() const { return pet::cache_dir_path() / CLIPBOARD_CACHE_FOLDER; }
};

TEST_F(ClipboardCache, PastedImagesArePrivateFilesInThePerUserCache) {
    fs::create_directories(cache_folder().parent_path());
    // A folder left too open is tightened before anything is written.
    fs::create_directory(cache_folder());
    ::chmod(cache_folder().c_str(), 0777);
    const auto saved = save_clipboard_image(small_image());
    ASSERT_TRUE(saved);
    const fs::path file = saved->toStdString();
    EXPECT_EQ(file.parent_path(), cache_folder());
    EXPECT_TRUE(file.filename().string().rfind("paste-", 0) == 0);
    EXPECT_EQ(file.extension(), ".png");
    EXPECT_EQ(mode_of(cache_folder()), 0700u);
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_FALSE(QImage(*saved).isNull());
    EXPECT_TRUE(is_clipboard_cache_file(*saved));
    EXPECT_FALSE(save_clipboard_image(QImage()));
}

TEST_F(ClipboardCache, FallsBackToTheRuntimeFolderAndNeverFollowsALink) {
    // Someone else's folder linked in place of ours is not used.
    const fs::path elsewhere = data_.root() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(cache_folder().parent_path());
    fs::create_directory_symlink(elsewhere, cache_folder());
    fs::create_directories(runtime_dir());
    ::chmod(runtime_dir().c_str(), 0700);
    pet::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", runtime_dir().string());

    const auto saved = save_clipboard_image(small_image());
    ASSERT_TRUE(saved);
    EXPECT_EQ(fs::path(saved->toStdString()).parent_path(), runtime_dir() / CLIPBOARD_CACHE_FOLDER);
    EXPECT_EQ(mode_of(runtime_dir() / CLIPBOARD_CACHE_FOLDER), 0700u);
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // With neither place usable nothing is saved: no shared folder instead.
    pet::testing::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_FALSE(save_clipboard_image(small_image()));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ClipboardCache, OldPastesGoAtTheNextSaveAndOnlyPastesAreEverDeleted) {
    ASSERT_TRUE(clipboard_cache_dir());
    const auto write = [&](const std::string& name, std::chrono::hours age) {
        const fs::path path = cache_folder() / name;
        data_.write_file(fs::relative(path, data_.root()), "x");
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    };
    const fs::path stale = write("paste-1.png", std::chrono::hours(25));
    const fs::path fresh = write("paste-2.png", std::chrono::hours(23));
    const fs::path other = write("notes.png", std::chrono::hours(48));
    const fs::path own = data_.write_file("mine/paste-3.png", "x");

    EXPECT_TRUE(fs::exists(stale));  // nothing is swept before a save
    ASSERT_TRUE(save_clipboard_image(small_image()));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(other));

    EXPECT_FALSE(is_clipboard_cache_file(QString::fromStdString(other.string())));
    EXPECT_FALSE(is_clipboard_cache_file(QString::fromStdString(own.string())));
    remove_clipboard_cache_file(QString::fromStdString(own.string()));
    EXPECT_TRUE(fs::exists(own));
    remove_clipboard_cache_file(QString::fromStdString(fresh.string()));
    EXPECT_FALSE(fs::exists(fresh));
}

}  // namespace
