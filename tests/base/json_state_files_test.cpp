#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pet/base/config_write_lock.h"
#include "pet/base/json_state_files.h"
#include "pet/base/logging.h"
#include "tests/support/captured_log.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::CapturedLog;
using pet::testing::read_file;

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename());
    return names;
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Runs the read on another thread so that a read that blocks (a FIFO with
// no writer) fails the test instead of hanging it.
pet::JsonDictRead read_bounded(const fs::path& path) {
    auto pending = std::async(std::launch::async, [path] { return pet::read_json_dict(path); });
    if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the read blocked: " << path;
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);  // releases a FIFO reader
        pending.wait();
        if (writer >= 0)
            ::close(writer);
    }
    return pending.get();
}

TEST(ReadJsonDict, ClassifiesAndLeavesEveryFileAsItWas) {
    using Status = pet::JsonReadStatus;
    pet::testing::TempDataDir data;
    const std::string unreadable = "目录写锁：JSON 不可读: ";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;  // null: nothing at the path
        Status status;
        std::string warning;  // prefix before the path, "" for none
    } cases[] = {
        {"missing", nullptr, Status::Missing, ""},
        {"ok", [&](auto& p) { data.write_file(p, R"({"a": [1, NaN]})"); }, Status::Ok, ""},
        {"array", [&](auto& p) { data.write_file(p, "[]"); }, Status::NotObject, ""},
        {"text", [&](auto& p) { data.write_file(p, R"("s")"); }, Status::NotObject, ""},
        {"null", [&](auto& p) { data.write_file(p, "null"); }, Status::NotObject, ""},
        {"bad-utf8", [&](auto& p) { data.write_file(p, "{\"a\": \"\xC0\xAF\"}"); }, Status::Corrupt,
         "目录写锁：文件不是 UTF-8 文本，按损坏处理: "},
        {"bom", [&](auto& p) { data.write_file(p, "\xEF\xBB\xBF{}"); }, Status::Corrupt, ""},
        {"bad-json", [&](auto& p) { data.write_file(p, "{\"a\": 1,"); }, Status::Corrupt, ""},
        {"empty", [&](auto& p) { data.write_file(p, ""); }, Status::Corrupt, ""},
        {"directory",
         [&](auto& p) {
             fs::create_directories(data.root() / p);
             data.write_file(p / "inner", "x");
         },
         Status::Unreadable, unreadable},
        // An endless device behind a link: reading it would never end.
        {"endless", [&](auto& p) { fs::create_symlink("/dev/zero", data.root() / p); },
         Status::Unreadable, unreadable},
        // Opening a FIFO for reading waits for a writer.
        {"fifo", [&](auto& p) { ASSERT_EQ(::mkfifo((data.root() / p).c_str(), 0600), 0); },
         Status::Unreadable, unreadable},
        // One byte over the cap, sparse: refused by its size, not read.
        {"oversized",
         [&](auto& p) {
             data.write_file(p, "{}");
             fs::resize_file(data.root() / p, pet::LARGE_FILE_CAP_BYTES + 1);
         },
         Status::Unreadable, unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path relative = fs::path("fixtures") / (std::string(c.name) + ".json");
        const fs::path path = data.root() / relative;
        if (c.make)
            c.make(relative);
        const auto kind = fs::symlink_status(path).type();
        const bool small_file = kind == fs::file_type::regular && fs::file_size(path) < 4096;
        const std::string before = small_file ? read_file(path) : "";

        CapturedLog log(pet::log::Level::Info);
        const auto result = read_bounded(path);

        EXPECT_EQ(pet::status_word(result.status), pet::status_word(c.status));
        EXPECT_EQ(result.data.has_value(), result.ok() || c.status == Status::NotObject);
        if (c.warning.empty()) {
            EXPECT_TRUE(log.texts().empty());
        } else {
            ASSERT_EQ(log.texts().size(), 1u);
            EXPECT_TRUE(starts_with(log.texts()[0], c.warning + path.string())) << log.texts()[0];
        }
        EXPECT_EQ(fs::symlink_status(path).type(), kind);
        if (small_file) {
            EXPECT_EQ(read_file(path), before);
        }
    }
    EXPECT_EQ(names_in(data.root() / "fixtures").size(), std::size(cases) - 1)
        << "a file was added or removed";
}

TEST(StatusWord, NamesEveryReadStatus) {
    using Status = pet::JsonReadStatus;
    const std::pair<Status, const char*> words[] = {{Status::Ok, "ok"},
                                                    {Status::Missing, "missing"},
                                                    {Status::Corrupt, "corrupt"},
                                                    {Status::NotObject, "not-object"},
                                                    {Status::Unreadable, "unreadable"}};
    for (const auto& [status, word] : words)
        EXPECT_EQ(pet::status_word(status), word);
}

TEST(ReadJsonObject, IsQuietAndGivesTheReasonToTheCaller) {
    pet::testing::TempDataDir data;
    CapturedLog log(pet::log::Level::Debug);
    const auto broken = pet::read_json_object(data.write_file("broken.json", "{\"a\": \xC0}"));
    EXPECT_EQ(broken.status, pet::JsonReadStatus::Corrupt);
    EXPECT_FALSE(broken.error.empty());
    const auto folder = pet::read_json_object(data.root());
    EXPECT_EQ(folder.status, pet::JsonReadStatus::Unreadable);
    EXPECT_EQ(folder.error, std::strerror(EISDIR));
    const auto capped = pet::read_json_object(data.write_file("big.json", R"({"a": 12345})"), 8);
    EXPECT_EQ(capped.status, pet::JsonReadStatus::Unreadable);
    EXPECT_EQ(capped.error, std::strerror(EFBIG));
    const auto list = pet::read_json_object(data.write_file("list.json", "[1]"));
    ASSERT_EQ(list.status, pet::JsonReadStatus::NotObject);
    EXPECT_EQ(*list.data, Json::array({1}));
    EXPECT_TRUE(log.texts().empty());
}

TEST(AtomicReplace, RetriesOnlySharingConflictsWithDoublingPauses) {
    const struct {
        int failures;
        int error;
        int attempts;
        bool succeeds;
        std::vector<double> pauses;
    } cases[] = {
        {4, EACCES, 5, true, {0.02, 0.04, 0.08, 0.16}},
        {5, EACCES, 5, false, {0.02, 0.04, 0.08, 0.16}},
        {4, EPERM, 5, true, {0.02, 0.04, 0.08, 0.16}},
        {7, EACCES, 8, true, {0.02, 0.04, 0.08, 0.16, 0.2, 0.2, 0.2}},
        {1, EACCES, 0, false, {}},  // at least one try, no retry
        {1, EXDEV, 5, false, {}},
        {1, ENOSPC, 5, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.failures) + " failures, errno " + std::to_string(c.error));
        int tries = 0;
        std::vector<double> pauses;
        const auto move = [&](const fs::path& from, const fs::path& to) {
            if (++tries <= c.failures) {
                throw fs::filesystem_error("try " + std::to_string(tries), from, to,
                                           std::error_code(c.error, std::generic_category()));
            }
        };
        const auto sleep = [&](double seconds) { pauses.push_back(seconds); };
        try {
            pet::atomic_replace_with_retry("t.tmp", "t.json", c.attempts, move, sleep);
            EXPECT_TRUE(c.succeeds);
        } catch (const fs::filesystem_error& e) {
            EXPECT_FALSE(c.succeeds);
            EXPECT_EQ(e.code().value(), c.error);
            // The last error, unchanged.
            EXPECT_NE(std::string(e.what()).find("try " + std::to_string(tries)),
                      std::string::npos);
        }
        EXPECT_EQ(tries,
                  c.succeeds ? c.failures + 1 : std::max(1, std::min(c.failures, c.attempts)));
        ASSERT_EQ(pauses.size(), c.pauses.size());
        for (std::size_t i = 0; i < pauses.size(); ++i)
            EXPECT_NEAR(pauses[i], c.pauses[i], 1e-12);
    }
}

TEST(AtomicReplace, MissingTemporaryFileIsNotRetried) {
    pet::testing::TempDataDir data;
    int pauses = 0;
    try {
        pet::atomic_replace_with_retry(data.root() / "gone.tmp", data.root() / "t.json", 5,
                                       pet::rename_move, [&](double) { ++pauses; });
        ADD_FAILURE() << "moved a missing file";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
    EXPECT_EQ(pauses, 0);
}

TEST(AtomicWriteJson, WritesTheDialectFormBesideNoLeftovers) {
    pet::testing::TempDataDir data;
    const fs::path target = data.root() / "new-dir" / "state.json";
    const Json document = pet::json::parse(R"({"名字": "小猫", "scale": 1.0, "n": [1]})");
    pet::atomic_write_json(target, document);
    pet::atomic_write_json(target, document);  // over an existing file too
    EXPECT_EQ(read_file(target), pet::json::dump(document));
    EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"state.json"});

    const fs::path temp = pet::atomic_temp_path(target);
    EXPECT_EQ(temp.parent_path(), target.parent_path());
    EXPECT_TRUE(std::regex_match(
        temp.filename().string(),
        std::regex("state\\.json\\." + std::to_string(::getpid()) + "\\.[0-9a-f]{8}\\.tmp")));
    EXPECT_NE(temp, pet::atomic_temp_path(target));
}

// args: target, ready marker. Stops between creating its temporary file and
// the rename, to be killed there.
PET_TEST_CHILD(writer_killed_mid_way) {
    std::ofstream(pet::atomic_temp_path(args.at(0)), std::ios::binary) << "{\"half\": ";
    pet::atomic_write_text(args.at(1), "ready");
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}

TEST(AtomicWriteJson, RemovesTheTemporaryFilesOfDeadWritersOnly) {
    pet::testing::TempDataDir data;
    const fs::path dir = data.root() / "state";
    const fs::path target = data.write_file("state/state.json", "{}");
    const fs::path ready = data.root() / "ready";
    auto writer = pet::testing::ChildProcess::start("writer_killed_mid_way",
                                                    {target.string(), ready.string()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));

    const std::string child = std::to_string(writer.pid());
    const std::string own = std::to_string(::getpid());
    // Names that are not a temporary file of state.json by a dead writer.
    std::set<std::string> kept = {
        "state.json",
        "other.json." + child + ".0123abcd.tmp",  // another target's
        "state.json." + child + ".tmp",           // not the writer's form
        "state.json." + own + ".0123abcd.tmp",    // this process is running
    };
    for (const std::string& name : kept)
        if (name != "state.json")
            data.write_file(fs::path("state") / name, "x");
    std::set<std::string> left_by_child;
    for (const std::string& name : names_in(dir))
        if (std::regex_match(name, std::regex("state\\.json\\." + child + "\\.[0-9a-f]{8}\\.tmp")))
            left_by_child.insert(name);
    ASSERT_EQ(left_by_child.size(), 1u);

    std::set<std::string> while_running = kept;
    while_running.insert(*left_by_child.begin());
    pet::atomic_write_json(target, Json{{"round", 1}});
    EXPECT_EQ(names_in(dir), while_running) << "a running writer's file stays";

    writer.kill();
    EXPECT_EQ(writer.wait_for(20.0), 128 + SIGKILL);
    pet::atomic_write_json(target, Json{{"round", 2}});
    EXPECT_EQ(names_in(dir), kept);
    EXPECT_EQ(pet::json::parse(read_file(target)), Json({{"round", 2}}));
}

// args: target. Writes far more than the file-size limit allows.
PET_TEST_CHILD(write_over_size_limit) {
    std::signal(SIGXFSZ, SIG_IGN);  // turn the limit into EFBIG
    const rlimit limit{64, 64};
    CHILD_CHECK(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    const fs::path target = args.at(0);
    try {
        pet::atomic_write_json(target, Json{{"long", std::string(4096, 'x')}});
    } catch (const pet::AtomicWriteFailed& e) {
        CHILD_CHECK(starts_with(e.what(), "写盘失败: " + target.string() + " ("));
        return 0;
    }
    CHILD_CHECK(!"the write over the limit succeeded");
    return 0;
}

TEST(AtomicWriteJson, FailureKeepsTheOldTargetAndRemovesTheTemporaryFile) {
    pet::testing::TempDataDir data;
    const std::string old_bytes = R"({"old": true})";

    // The temporary file cannot be written.
    const fs::path target = data.write_file("limited/state.json", old_bytes);
    auto child = pet::testing::ChildProcess::start("write_over_size_limit", {target.string()});
    EXPECT_EQ(child.wait_for(20.0), 0);
    EXPECT_EQ(read_file(target), old_bytes);
    EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"state.json"});

    // The replace fails: a non-empty directory stands at the target path.
    const fs::path blocked = data.root() / "blocked" / "state.json";
    data.write_file("blocked/state.json/keep", old_bytes);
    try {
        pet::atomic_write_json(blocked, Json::object());
        ADD_FAILURE() << "replaced a directory";
    } catch (const pet::AtomicWriteFailed& e) {
        EXPECT_TRUE(starts_with(e.what(), "写盘失败: " + blocked.string() + " (")) << e.what();
    }
    EXPECT_EQ(read_file(blocked / "keep"), old_bytes);
    EXPECT_EQ(names_in(blocked.parent_path()), std::set<std::string>{"state.json"});
}

TEST(CorruptCopy, KeepsContentsAndTimesBesideTheUntouchedOriginal) {
    pet::testing::TempDataDir data;
    EXPECT_EQ(pet::corrupt_copy_path("/d/config.json", 1700000000123, 42),
              fs::path("/d/config.json.corrupt-1700000000123-42"));

    const std::string bytes = "{\"broken\": ";
    const fs::path original = data.write_file("state/config.json", bytes);
    const auto old_time = fs::last_write_time(original) - std::chrono::hours(30);
    fs::last_write_time(original, old_time);

    const auto copy = pet::make_corrupt_copy(original);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->parent_path(), original.parent_path());
    EXPECT_TRUE(std::regex_match(
        copy->filename().string(),
        std::regex("config\\.json\\.corrupt-[0-9]{13}-" + std::to_string(::getpid()))));
    EXPECT_EQ(read_file(*copy), bytes);
    EXPECT_EQ(fs::last_write_time(*copy), old_time);
    EXPECT_EQ(read_file(original), bytes);
    EXPECT_EQ(fs::last_write_time(original), old_time);

    // The same content again: the copy already kept, while it exists.
    EXPECT_EQ(pet::make_corrupt_copy(original), copy);
    fs::remove(*copy);
    const auto again = pet::make_corrupt_copy(original);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(read_file(*again), bytes);
    EXPECT_EQ(names_in(original.parent_path()),
              (std::set<std::string>{"config.json", again->filename()}));

    CapturedLog log(pet::log::Level::Info);
    EXPECT_EQ(pet::make_corrupt_copy(data.root() / "absent.json"), std::nullopt);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(starts_with(log.texts()[0], "无法保留损坏文件的副本 ")) << log.texts()[0];
}

}  // namespace
