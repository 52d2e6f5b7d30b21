#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "pet/base/file_lock.h"
#include "tests/support/temp_data_dir.h"

namespace {
namespace fs = std::filesystem;
using pet::FileLock;

TEST(FileLock, OneHolderAtATimeEvenWithinOneProcess) {
    pet::testing::TempDataDir data;
    const fs::path path = data.root() / "cache.lock";
    FileLock first = FileLock::acquire(path, 1.0, 0.001);
    ASSERT_TRUE(first.held());
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    const FileLock busy = FileLock::try_once(path);
    EXPECT_FALSE(busy.held());
    EXPECT_EQ(busy.error(), EWOULDBLOCK);
    EXPECT_FALSE(FileLock::acquire(path, 0.02, 0.001).held()) << "the deadline ends the wait";

    // A waiter gets the lock once the holder lets go.
    std::promise<void> started;
    std::thread releaser([&] {
        started.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FileLock released = std::move(first);
    });
    started.set_value();
    const FileLock waiter = FileLock::acquire(path, 60.0, 0.001);
    releaser.join();
    EXPECT_TRUE(waiter.held());
    EXPECT_FALSE(first.held());
}

TEST(FileLock, ALinkOrAMissingFolderIsNotLocked) {
    pet::testing::TempDataDir data;
    const fs::path target = data.root() / "elsewhere";
    fs::create_symlink(target, data.root() / "linked.lock");
    const FileLock linked = FileLock::acquire(data.root() / "linked.lock", 0.0, 0.001);
    EXPECT_FALSE(linked.held());
    EXPECT_EQ(linked.error(), ELOOP);
    EXPECT_FALSE(fs::exists(target));

    const FileLock missing = FileLock::acquire(data.root() / "no" / "x.lock", 5.0, 0.001);
    EXPECT_FALSE(missing.held());
    EXPECT_EQ(missing.error(), ENOENT) << "an error that waiting cannot mend ends at once";
}

}  // namespace
