#include "pet/chat/proactive_memory.h"

#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "pet/base/file_bytes.h"
#include "pet/base/file_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::chat {
namespace {

namespace fs = std::filesystem;
using json::Json;
using pet::testing::ChildProcess;

// Records args[1] times into args[0].
PET_TEST_CHILD(record_memory) {
    ProactiveMemory memory(args.at(0));
    const int times = std::stoi(args.at(1));
    for (int i = 0; i < times; ++i) {
        memory.record("p" + std::to_string(i) + ".exe", "secret title", "写代码");
    }
    return 0;
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

ChildProcess hold_lock_in_child(const fs::path& file, const fs::path& ready) {
    // The child of chat_memory_processes_test.cpp; it is killed when the
    // test lets go of it, the release marker never appears.
    ChildProcess child = ChildProcess::start(
        "hold_memory_lock", {file.string(), ready.string(), ready.string() + ".never"});
    EXPECT_TRUE(pet::testing::poll_until([&] { return fs::exists(ready); }, 10.0));
    return child;
}

class ProactiveMemoryTest : public ::testing::Test {
  protected:
    pet::testing::TempDataDir data_;
    fs::path file_ = data_.config_home() / PROACTIVE_MEMORY_FILE;
    double now_ = 1000.0;
    ProactiveMemory::Clock clock_ = [this] { return now_; };
};

TEST_F(ProactiveMemoryTest, RecordsNewestFirstWithoutTitlesAndKeepsTheNewest) {
    ProactiveMemory memory(file_, clock_);
    EXPECT_TRUE(memory.load().empty());
    EXPECT_FALSE(memory.latest().has_value());
    for (int i = 0; i < 21; ++i) {
        now_ = 1000.0 + i;
        ASSERT_TRUE(memory.record("  p" + std::to_string(i) + ".exe ", "私人标题", " 写代码 "));
    }
    const Json entries = memory.load();
    ASSERT_EQ(entries.size(), 20u) << "the 21st record drops the oldest";
    EXPECT_EQ(entries.front(),
              (Json{{"ts", 1020.0}, {"process", "p20.exe"}, {"activity", "写代码"}}));
    EXPECT_EQ(entries.back()["process"], "p1.exe");
    EXPECT_EQ(memory.latest(), entries.front());

    const std::string text = pet::testing::read_file(file_);
    EXPECT_EQ(text.find("私人标题"), std::string::npos) << "titles are never stored";
    EXPECT_NE(text.find("\"activity\": \"写代码\""), std::string::npos) << "written as itself";
    EXPECT_EQ(text.rfind("{\n  \"entries\": [\n", 0), 0u) << "indented by two";

    ProactiveMemory one(file_, clock_, 0);
    ASSERT_TRUE(one.record("x.exe", "", "看视频"));
    EXPECT_EQ(one.load().size(), 1u) << "a limit of 0 keeps one entry";
}

TEST_F(ProactiveMemoryTest, ADamagedFileIsKeptAsACopyAndThenReplaced) {
    for (const std::string& damaged : {std::string("[1, 2]"), std::string(R"({"apps": {}})"),
                                       std::string("{\"entries\": ["), std::string("\xff\xfe")}) {
        SCOPED_TRACE(damaged);
        fs::remove_all(data_.config_home());
        fs::create_directories(data_.config_home());
        write_text(file_, damaged);
        ProactiveMemory memory(file_, clock_);
        EXPECT_TRUE(memory.load().empty());
        ASSERT_TRUE(memory.record("a.exe", "", "聊天"));
        EXPECT_EQ(memory.load().size(), 1u);
        int copies = 0;
        for (const auto& item : fs::directory_iterator(data_.config_home())) {
            if (item.path().filename().string().find(".corrupt-") != std::string::npos) {
                ++copies;
                EXPECT_EQ(pet::testing::read_file(item.path()), damaged);
            }
        }
        EXPECT_EQ(copies, 1);
    }
}

TEST_F(ProactiveMemoryTest, AnUnreadableFileIsNeverWrittenOver) {
    ProactiveMemory writer(file_, clock_);
    ASSERT_TRUE(writer.record("a.exe", "", "聊天"));
    const std::string before = pet::testing::read_file(file_);

    MemoryFileOps busy = MemoryFileOps::system();
    int reads = 0;
    busy.read = [&](const fs::path&) {
        ++reads;
        FileBytes out;
        out.status = FileBytes::Status::Unreadable;
        out.error_number = EACCES;
        return out;
    };
    busy.sleep = [](double) {};
    ProactiveMemory memory(file_, clock_, 20, DEFAULT_LOCK_TIMEOUT_MS, busy);
    EXPECT_FALSE(memory.record("b.exe", "", "写代码"));
    EXPECT_EQ(reads, MEMORY_READ_ATTEMPTS);
    EXPECT_EQ(pet::testing::read_file(file_), before);
    EXPECT_TRUE(memory.load().empty()) << "display shows an unreadable file as empty";
}

TEST_F(ProactiveMemoryTest, ClearDeletesTheFileAndKeepsTheLockFile) {
    ProactiveMemory memory(file_, clock_);
    EXPECT_TRUE(memory.clear()) << "a missing file is clear";
    ASSERT_TRUE(memory.record("a.exe", "", "聊天"));
    EXPECT_TRUE(memory.clear());
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_TRUE(fs::exists(memory.lock_path()));
    EXPECT_EQ(memory.lock_path(),
              resolved(file_).parent_path() / (std::string(PROACTIVE_MEMORY_FILE) + ".lock"));

    // Another path to the same file shares its locks.
    fs::create_directories(data_.config_home() / "sub");
    ProactiveMemory other(data_.config_home() / "sub" / ".." / PROACTIVE_MEMORY_FILE);
    EXPECT_EQ(other.lock_path(), memory.lock_path());
    EXPECT_EQ(other.path(), memory.path());
}

TEST_F(ProactiveMemoryTest, AnotherProcessHoldingTheLockMakesRecordAndClearGiveUp) {
    ProactiveMemory memory(file_, clock_);
    ASSERT_TRUE(memory.record("a.exe", "", "聊天"));
    const std::string before = pet::testing::read_file(file_);
    ChildProcess holder = hold_lock_in_child(file_, data_.config_home() / "ready");

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(memory.record("b.exe", "", "写代码"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900))
        << "it waited for the lock about a second";
    EXPECT_EQ(pet::testing::read_file(file_), before);
    EXPECT_FALSE(memory.clear());
    EXPECT_TRUE(fs::exists(file_));
    EXPECT_EQ(memory.load().size(), 1u) << "readers do not wait for the lock";

    holder.kill();
    EXPECT_EQ(holder.wait_for(10.0), 128 + 9);
    EXPECT_TRUE(memory.clear()) << "a dead holder frees the lock";
}

TEST_F(ProactiveMemoryTest, TwoProcessesRecordingAtOnceLeaveAValidFile) {
    ChildProcess first = ChildProcess::start("record_memory", {file_.string(), "200"});
    ChildProcess second = ChildProcess::start("record_memory", {file_.string(), "200"});
    EXPECT_EQ(first.wait_for(60.0), 0);
    EXPECT_EQ(second.wait_for(60.0), 0);
    const Json document = json::parse(pet::testing::read_file(file_));
    ASSERT_TRUE(document["entries"].is_array());
    EXPECT_LE(document["entries"].size(), 20u);
    EXPECT_FALSE(document["entries"].empty());
    for (const Json& entry : document["entries"]) {
        EXPECT_EQ(entry.size(), 3u) << entry;
    }
}

}  // namespace
}  // namespace pet::chat
