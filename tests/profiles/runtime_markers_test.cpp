#include <filesystem>
#include <string>
#include <vector>

#include <csignal>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pet/platform/process_liveness.h"
#include "pet/profiles/runtime_markers.h"
#include "tests/support/child_process.h"
#include "tests/support/slot_test_files.h"

namespace {

namespace fs = std::filesystem;
using pet::LiveInstance;
using pet::json::Json;
using pet::testing::put_text;
using pet::testing::read_file;

class RuntimeMarkers : public pet::testing::SlotDirTest {};

TEST(RuntimeMarkerNames, LabelsNeverLeaveTheDataDirectory) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "0"},
        {"slot-0", "0"},
        {"slot-", "0"},
        {"slot-12", "12"},
        {"a b!", "a_b_"},
        {"slot-../../x", "______x"},
        {"main_1-a", "main_1-a"},
        {"slot-a/b", "a_b"},
    };
    for (const auto& [identity, label] : cases) {
        EXPECT_EQ(pet::runtime_marker_label(identity), label) << identity;
    }
    EXPECT_EQ(pet::runtime_marker_name("", true, 42), "pet-runtime-v2-42-slot-0.json");
    EXPECT_EQ(pet::runtime_marker_name("slot-0", true, 42), "pet-runtime-v2-42-slot-0.json");
    EXPECT_EQ(pet::runtime_marker_name("slot-3", false, 42), "runtime-42.json");
}

TEST_F(RuntimeMarkers, WrittenMarkersReadBackAndReplaceTheOlderName) {
    const fs::path older = pet::runtime_marker_path(dir_, "", false);
    put_text(older, R"({"pid": 1, "x": 0, "y": 0, "w": 1, "h": 1})");
    const fs::path main = pet::write_runtime_marker(dir_, "", 10.7, -3.9, 200, 100);
    const fs::path second = pet::write_runtime_marker(dir_, "slot-2", 1, 2, 3, 4);
    EXPECT_FALSE(fs::exists(older));
    const long long pid = ::getpid();
    EXPECT_EQ(read_file(main),
              R"({"pid": )" + std::to_string(pid) + R"(, "x": 10, "y": -3, "w": 200, "h": 100})");
    EXPECT_EQ(pet::list_runtime_marker_files(dir_).size(), 2u);

    auto live = pet::read_live_instances(dir_);
    std::sort(live.begin(), live.end(), [](auto& a, auto& b) { return a.w < b.w; });
    EXPECT_EQ(live, (std::vector<LiveInstance>{{pid, 1, 2, 3, 4}, {pid, 10, -3, 200, 100}}));
    // Pets of one process share a pid: excluding a marker by name hides only it.
    EXPECT_EQ(pet::read_live_instances(dir_, std::nullopt, {second}),
              (std::vector<LiveInstance>{{pid, 10, -3, 200, 100}}));
    EXPECT_TRUE(pet::read_live_instances(dir_, pid).empty());

    pet::delete_runtime_marker(dir_, "slot-2");
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(main));
    // No temporary files are left for readers to stumble over.
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
    }
}

TEST_F(RuntimeMarkers, OnlyMarkersOfDeadProcessesAreReclaimed) {
    const auto alive_only_7 = [](long long pid) { return pid == 7; };
    const std::vector<std::pair<std::string, std::string>> markers = {
        {"pet-runtime-v2-9-slot-0.json", R"({"pid": 9, "x": 1, "y": 2, "w": 3, "h": 4})"},
        {"runtime-0.json", R"({"pid": 0, "x": 1, "y": 2, "w": 3, "h": 4})"},
        {"runtime-8.json", R"({"x": 1, "y": 2, "w": 3, "h": 4})"},
        {"pet-runtime-v2-7-slot-1.json", "{"},
        {"pet-runtime-v2-7-slot-2.json", R"({"pid": 7, "x": 1, "y": 2, "w": "abc", "h": 4})"},
        {"pet-runtime-v2-7-slot-3.json", R"({"pid": "x7", "x": 1})"},
        {"pet-runtime-v2-7-slot-4.json", R"([7])"},
        {"pet-runtime-v2-7-slot-5.json", R"({"pid": "7", "x": 5.9, "y": "6", "w": 7, "h": 8})"},
    };
    for (const auto& [name, text] : markers) {
        put_text(dir_ / name, text);
    }
    EXPECT_EQ(pet::read_live_instances(dir_, std::nullopt, {}, alive_only_7),
              (std::vector<LiveInstance>{{7, 5, 6, 7, 8}}));
    for (const auto& [name, text] : markers) {
        const bool reclaimed = name == "pet-runtime-v2-9-slot-0.json" || name == "runtime-0.json" ||
                               name == "runtime-8.json";
        EXPECT_EQ(fs::exists(dir_ / name), !reclaimed) << name;
    }
}

PET_TEST_CHILD(exit_at_once) {
    return 0;
}

PET_TEST_CHILD(wait_until_killed) {
    for (;;) {
        ::pause();
    }
}

// Another program, alive: what a pid of a killed pet may be recycled into.
struct OtherProgram {
    pid_t pid = -1;
    OtherProgram() {
        char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("600"), nullptr};
        ::posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ);
    }
    ~OtherProgram() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

// The files a pet leaves when it is killed: its markers and, when the kill
// came mid-write, a marker's temporary file.
std::vector<std::string> files_of(long long pid) {
    const std::string marker = pet::runtime_marker_name("", true, pid);
    return {marker, pet::runtime_marker_name("slot-4", true, pid),
            pet::runtime_marker_name("", false, pid),
            marker + "." + std::to_string(pid) + ".0a1b2c3d.tmp"};
}

TEST_F(RuntimeMarkers, StartRemovesWhatDeadPetsLeftAndKeepsLivePetsFiles) {
    auto gone = pet::testing::ChildProcess::start("exit_at_once");
    const long long dead = gone.pid();
    ASSERT_EQ(gone.wait_for(20.0), 0);
    auto sibling = pet::testing::ChildProcess::start("wait_until_killed");
    const OtherProgram recycled;
    ASSERT_GT(recycled.pid, 0);
    ASSERT_TRUE(pet::platform::pid_alive(recycled.pid));
    ASSERT_TRUE(pet::platform::pid_runs_this_program(sibling.pid()));
    ASSERT_FALSE(pet::platform::pid_runs_this_program(recycled.pid));

    struct Owner {
        long long pid;
        bool kept;
    };
    const Owner owners[] = {
        {dead, false}, {recycled.pid, false}, {sibling.pid(), true}, {::getpid(), true}};
    for (const Owner& owner : owners) {
        for (const std::string& name : files_of(owner.pid)) {
            put_text(dir_ / name, R"({"pid": )" + std::to_string(owner.pid) + "}");
        }
    }
    // Cut short by the kill: judged by the name alone.
    put_text(dir_ / pet::runtime_marker_name("slot-9", true, dead), R"({"pi)");
    // Not marker names: left alone.
    const std::vector<std::string> others = {"pet-runtime-v2-x-slot-0.json", "runtime-.json",
                                             "config-slot-1.json", "runtime-12.json.bak"};
    for (const std::string& name : others) {
        put_text(dir_ / name, "{}");
    }

    EXPECT_EQ(pet::remove_dead_runtime_markers(dir_), 9u);
    for (const Owner& owner : owners) {
        for (const std::string& name : files_of(owner.pid)) {
            EXPECT_EQ(fs::exists(dir_ / name), owner.kept) << name;
        }
    }
    for (const std::string& name : others) {
        EXPECT_TRUE(fs::exists(dir_ / name)) << name;
    }
}

TEST(ProcessLiveness, ProbesRealProcesses) {
    EXPECT_TRUE(pet::platform::pid_alive(::getpid()));
    EXPECT_FALSE(pet::platform::pid_alive(0));
    EXPECT_FALSE(pet::platform::pid_alive(-1));
    EXPECT_FALSE(pet::platform::pid_alive(1LL << 40));  // would wrap to another pid
    auto child = pet::testing::ChildProcess::start("exit_at_once");
    const long long pid = child.pid();
    ASSERT_EQ(child.wait_for(20.0), 0);  // reaped: the pid is gone
    EXPECT_FALSE(pet::platform::pid_alive(pid));
}

}  // namespace
