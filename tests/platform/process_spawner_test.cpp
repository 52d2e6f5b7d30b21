// Children of the process spawner lead process groups of their own: a
// signal to the parent's group (Ctrl+C in a terminal) reaches the parent
// and leaves the children to it.
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include <unistd.h>

#include "pet/platform/process_spawner.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace pet::platform {
namespace {
namespace fs = std::filesystem;

std::atomic<bool> g_interrupted{false};

// Leads a group as a shell's job does, starts one child, writes the child's
// pid and waits for SIGINT; ends with 0 when the child outlived the signal.
PET_TEST_CHILD(group_leader_with_child) {
    ::setpgid(0, 0);
    struct sigaction action {};
    action.sa_handler = [](int) { g_interrupted = true; };
    ::sigaction(SIGINT, &action, nullptr);
    const auto child = spawn_process({"/bin/sleep", "120"}, {false, false});
    { std::ofstream(args.at(0) + ".tmp") << child->pid() << "\n"; }
    fs::rename(args.at(0) + ".tmp", args.at(0));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!g_interrupted && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return g_interrupted && child->running() ? 0 : 3;
}

TEST(ProcessSpawner, ChildrenLeadTheirOwnGroupSoTheParentsGroupSignalMissesThem) {
    pet::testing::TempDataDir data;
    const fs::path pid_file = data.root() / "child-pid";
    auto leader = pet::testing::ChildProcess::start("group_leader_with_child", {pid_file.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(pid_file) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_t child = 0;
    std::ifstream(pid_file) >> child;
    ASSERT_GT(child, 0);
    EXPECT_EQ(::getpgid(child), child);
    EXPECT_EQ(::getpgid(leader.pid()), leader.pid());
    // Still in the session (and so on the terminal) of the pet.
    EXPECT_EQ(::getsid(child), ::getsid(leader.pid()));

    ASSERT_EQ(::kill(-leader.pid(), SIGINT), 0);
    EXPECT_EQ(leader.wait_for(60.0), 0);
}

}  // namespace
}  // namespace pet::platform
