// Two processes on one memory file: the lock file keeps their
// read-modify-writes apart, and readers never wait for it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/file_lock.h"
#include "pet/chat/chat_memory.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using pet::testing::ChildProcess;
using pet::testing::poll_until;

// args: memory file, ready marker, release marker.
PET_TEST_CHILD(hold_memory_lock) {
    pet::FileLock lock = pet::FileLock::acquire(pet::chat::lock_path_for(args.at(0)), 10.0, 0.01);
    CHILD_CHECK(lock.held());
    std::ofstream(args.at(1)) << "held";
    for (int i = 0; i < 3000 && !fs::exists(args.at(2)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// args: memory file, text prefix.
PET_TEST_CHILD(add_forty) {
    pet::chat::ChatMemory memory(args.at(0));
    for (int i = 0; i < 40; ++i) {
        CHILD_CHECK(memory.add(args.at(1) + std::to_string(i)));
    }
    return 0;
}

class MemoryProcesses : public pet::testing::DataDirTest {
  protected:
    fs::path file() const { return data_.root() / "sessions" / "cat" / "memory.json"; }
};

TEST_F(MemoryProcesses, AddGivesUpWhileAnotherProcessHoldsTheLock) {
    pet::chat::ChatMemory memory(file());
    ASSERT_TRUE(memory.add("我不吃辣"));
    const std::string before = pet::testing::read_file(file());
    const fs::path ready = data_.root() / "ready";
    const fs::path release = data_.root() / "release";
    auto child = ChildProcess::start("hold_memory_lock",
                                     {file().string(), ready.string(), release.string()});
    ASSERT_TRUE(poll_until([&] { return fs::exists(ready); }, 20.0));

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(memory.add("我养猫"));
    const double waited =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_GE(waited, 0.9);
    EXPECT_FALSE(memory.clear());
    EXPECT_EQ(memory.load().size(), 1u);
    EXPECT_EQ(pet::testing::read_file(file()), before);

    std::ofstream(release) << "go";
    EXPECT_EQ(child.wait_for(30.0), 0);
    EXPECT_TRUE(memory.add("我养猫"));
}

TEST_F(MemoryProcesses, TwoWritersLoseNothing) {
    auto first = ChildProcess::start("add_forty", {file().string(), "甲"});
    auto second = ChildProcess::start("add_forty", {file().string(), "乙"});
    EXPECT_EQ(first.wait_for(60.0), 0);
    EXPECT_EQ(second.wait_for(60.0), 0);
    EXPECT_EQ(pet::chat::ChatMemory(file()).load().size(), 80u);
}

}  // namespace
