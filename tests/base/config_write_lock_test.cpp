#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using pet::config_write_lock;
using pet::testing::ChildProcess;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool wait_for_file(const fs::path& path, double seconds) {
    const auto start = Clock::now();
    while (!fs::exists(path)) {
        if (seconds_since(start) > seconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// args: directory, member. Each round is one read-modify-write of state.json:
// its own member and the shared counter, which loses counts if two windows
// ever overlap.
PET_TEST_CHILD(lock_writer) {
    const fs::path dir = args.at(0);
    const std::string member = args.at(1);
    for (int i = 0; i < 200; ++i) {
        config_write_lock lock(dir);
        const auto read = pet::read_json_dict(dir / "state.json");
        CHILD_CHECK(read.ok() || read.status == pet::JsonReadStatus::Missing);
        pet::json::Json state = read.ok() ? *read.data : pet::json::Json::object();
        state[member] = i;
        state["count"] = state.value("count", 0) + 1;
        pet::atomic_write_json(dir / "state.json", state);
    }
    return 0;
}

// args: directory, ready marker. Holds the lock until killed.
PET_TEST_CHILD(lock_holder) {
    config_write_lock lock(args.at(0));
    pet::atomic_write_text(args.at(1), "held");
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}

TEST(ConfigWriteLock, TwoProcessesUpdatingOneFileLoseNoUpdate) {
    pet::testing::TempDataDir data;
    const fs::path dir = data.root() / "cfg";
    auto first = ChildProcess::start("lock_writer", {dir.string(), "first"});
    auto second = ChildProcess::start("lock_writer", {dir.string(), "second"});
    EXPECT_EQ(first.wait_for(60.0), 0);
    EXPECT_EQ(second.wait_for(60.0), 0);

    const auto read = pet::read_json_dict(dir / "state.json");
    ASSERT_TRUE(read.ok()) << pet::status_word(read.status);
    EXPECT_EQ((*read.data)["first"], 199);
    EXPECT_EQ((*read.data)["second"], 199);
    EXPECT_EQ((*read.data)["count"], 400);
    EXPECT_TRUE(fs::exists(pet::write_lock_path(dir)));
    EXPECT_EQ(fs::file_size(pet::write_lock_path(dir)), 0u);
}

TEST(ConfigWriteLock, NestedHolderBlocksAnotherThreadUntilOutermostRelease) {
    pet::testing::TempDataDir data;
    const fs::path dir = data.root() / "cfg";
    std::optional<config_write_lock> outer(std::in_place, dir);
    std::optional<config_write_lock> middle(std::in_place, dir, 0.0);  // re-entry never waits
    std::optional<config_write_lock> inner(std::in_place, dir, 0.0);

    std::atomic<bool> acquired{false};
    std::atomic<bool> failed{false};
    Clock::time_point acquired_at;
    // A poll far longer than the allowed latency: only the wake-up on
    // release can get the waiter in on time.
    std::thread waiter([&] {
        try {
            config_write_lock lock(dir, 20.0, 2.0);
            acquired_at = Clock::now();
            acquired = true;
        } catch (...) {
            failed = true;
        }
    });

    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(acquired);
    inner.reset();
    middle.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(acquired) << "released before the outermost scope ended";

    const auto released_at = Clock::now();
    outer.reset();
    waiter.join();
    ASSERT_TRUE(acquired);
    EXPECT_FALSE(failed);
    EXPECT_LT(std::chrono::duration<double>(acquired_at - released_at).count(), 1.0);
}

TEST(ConfigWriteLock, LockHeldByAnotherProcessTimesOut) {
    pet::testing::TempDataDir data;
    const fs::path dir = data.root() / "cfg";
    const fs::path ready = data.root() / "ready";
    auto holder = ChildProcess::start("lock_holder", {dir.string(), ready.string()});
    ASSERT_TRUE(wait_for_file(ready, 20.0));

    const std::string expected_message =
        "等目录写锁超时（" + pet::write_lock_path(dir).string() + "）：另一个进程/线程仍在写";
    auto start = Clock::now();
    try {
        config_write_lock lock(dir, 0.3);
        ADD_FAILURE() << "acquired a lock held by another process";
    } catch (const pet::WriteLockTimeout& e) {
        EXPECT_EQ(e.what(), expected_message);
    }
    const double waited = seconds_since(start);
    EXPECT_GE(waited, 0.3);
    EXPECT_LT(waited, 3.0);

    start = Clock::now();
    EXPECT_THROW(config_write_lock(dir, 0.0), pet::WriteLockTimeout);
    EXPECT_THROW(config_write_lock(dir, -1.0), pet::WriteLockTimeout);
    EXPECT_LT(seconds_since(start), 0.5);

    holder.kill();
    holder.wait_for(10.0);
    // The dead holder's lock went with its descriptor; the file stays.
    EXPECT_NO_THROW(config_write_lock(dir, 5.0));
    EXPECT_TRUE(fs::exists(pet::write_lock_path(dir)));
}

TEST(ConfigWriteLock, KeyIsTheLexicalPathNotTheResolvedOne) {
    pet::testing::TempDataDir data;
    const fs::path dir = data.root() / "cfg";
    fs::create_directories(dir / "sub");
    fs::create_directory_symlink(dir, data.root() / "link");

    config_write_lock held(dir);
    EXPECT_EQ(held.path(), dir / ".config-write.lock");
    // Another spelling of the same path re-enters without waiting ...
    EXPECT_NO_THROW(config_write_lock(dir / "sub" / ".." / "", 0.0));
    // ... but a path through a link is another key and meets the held flock.
    EXPECT_THROW(config_write_lock(data.root() / "link", 0.0), pet::WriteLockTimeout);
}

TEST(ConfigWriteLock, LockFileIsRecreatedAndUnopenableDirectoryIsAnError) {
    pet::testing::TempDataDir data;
    const fs::path dir = data.root() / "cfg";
    { config_write_lock lock(dir); }
    ASSERT_TRUE(fs::remove(pet::write_lock_path(dir)));
    { config_write_lock lock(dir); }
    EXPECT_TRUE(fs::exists(pet::write_lock_path(dir)));

    const fs::path not_a_dir = data.write_file("plain-file", "x");
    try {
        config_write_lock lock(not_a_dir, 0.0);
        ADD_FAILURE() << "locked below a regular file";
    } catch (const pet::WriteLockTimeout&) {
        ADD_FAILURE() << "reported as a timeout";
    } catch (const pet::ConfigWriteError& e) {
        const std::string prefix =
            "无法打开写锁文件 " + pet::write_lock_path(not_a_dir).string() + ": [Errno ";
        EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
    }
}

}  // namespace
