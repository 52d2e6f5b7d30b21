// The configuration watcher on a real folder: writes close together give
// one reload after the last, a save that replaces the file stays watched,
// an equal-size rewrite with the same time is still seen, and events that
// change nothing reload nothing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

#include "pet/app/config_file_watcher.h"
#include "tests/support/process_events_until.h"
#include "tests/support/slot_test_files.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::put_text;
using pet::testing::replace_text;

// A long debounce keeps the writes of a loaded machine inside it.
constexpr int DEBOUNCE_MS = 1000;

void set_mtime(const fs::path& path, const timespec& when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec mtime_of(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mtim;
}

class ConfigFileWatcherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        put_text(config(), R"({"pet_size": 100})");
        watcher_ = std::make_unique<ConfigFileWatcher>(
            std::make_shared<ConfigFolderWatch>(dir()),
            [this] { reload_times_.push_back(clock_.elapsed()); }, DEBOUNCE_MS);
        clock_.start();
        watcher_->install();
        ASSERT_TRUE(watcher_->installed());
    }
    fs::path dir() const { return folder_.path().toStdString(); }
    fs::path config() const { return dir() / "config.json"; }
    // Runs the event loop long enough for any debounced reload to happen.
    void settle() {
        const qint64 until = clock_.elapsed() + DEBOUNCE_MS * 2 + 500;
        pet::testing::process_events_until([&] { return clock_.elapsed() > until; }, 60000);
    }

    QTemporaryDir folder_;
    QElapsedTimer clock_;
    std::vector<qint64> reload_times_;
    std::unique_ptr<ConfigFileWatcher> watcher_;
};

TEST_F(ConfigFileWatcherTest, WritesCloseTogetherGiveOneReloadAfterTheLast) {
    qint64 last_write = 0;
    for (const char* text :
         {R"({"pet_size": 110})", R"({"pet_size": 120})", R"({"pet_size": 130})"}) {
        replace_text(config(), text);
        last_write = clock_.elapsed();
        pet::testing::process_events_until([] { return false; }, 50);
    }
    settle();
    ASSERT_EQ(reload_times_.size(), 1u);
    EXPECT_GE(reload_times_[0] - last_write, DEBOUNCE_MS);

    // The replaced file is still watched: a plain rewrite in place is seen.
    put_text(config(), R"({"pet_size": 140, "more": 1})");
    settle();
    EXPECT_EQ(reload_times_.size(), 2u);
}

TEST_F(ConfigFileWatcherTest, AnEqualSizeRewriteWithTheSameTimeIsSeenByItsIdentity) {
    const timespec before = mtime_of(config());
    replace_text(config(), R"({"pet_size": 101})");
    set_mtime(config(), before);
    settle();
    EXPECT_EQ(reload_times_.size(), 1u);
}

TEST_F(ConfigFileWatcherTest, EventsThatChangeNothingReloadNothing) {
    put_text(dir() / "overlay-settings-command.json", "[]");
    put_text(dir() / "config-slot-3.json", "{}");
    settle();
    EXPECT_TRUE(reload_times_.empty());
    watcher_->teardown();
    replace_text(config(), R"({"pet_size": 150})");
    settle();
    EXPECT_TRUE(reload_times_.empty()) << "a torn-down watcher reloads nothing";
}

}  // namespace
}  // namespace pet::app
