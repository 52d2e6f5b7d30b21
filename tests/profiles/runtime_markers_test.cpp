#include <filesystem>
#include <string>
#include <vector>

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
