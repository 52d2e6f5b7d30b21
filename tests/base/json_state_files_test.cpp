#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>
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

TEST(ReadJsonDict, ClassifiesAndLeavesEveryFileAsItWas) {
    pet::testing::TempDataDir data;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;  // null: nothing at the path
        const char* status;
        const char* warning;  // prefix before the path, "" for none
    } cases[] = {
        {"missing", nullptr, "missing", ""},
        {"ok", [&](auto& p) { data.write_file(p, R"({"a": [1, NaN]})"); }, "ok", ""},
        {"array", [&](auto& p) { data.write_file(p, "[]"); }, "not-object", ""},
        {"text", [&](auto& p) { data.write_file(p, R"("s")"); }, "not-object", ""},
        {"null", [&](auto& p) { data.write_file(p, "null"); }, "not-object", ""},
        {"bad-utf8", [&](auto& p) { data.write_file(p, "{\"a\": \"\xC0\xAF\"}"); }, "corrupt",
         "目录写锁：文件不是 UTF-8 文本，按损坏处理: "},
        {"bom", [&](auto& p) { data.write_file(p, "\xEF\xBB\xBF{}"); }, "corrupt", ""},
        {"bad-json", [&](auto& p) { data.write_file(p, "{\"a\": 1,"); }, "corrupt", ""},
        {"empty", [&](auto& p) { data.write_file(p, ""); }, "corrupt", ""},
        {"directory",
         [&](auto& p) {
             fs::create_directories(data.root() / p);
             data.write_file(p / "inner", "x");
         },
         "unreadable", "目录写锁：JSON 不可读: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path relative = fs::path("fixtures") / (std::string(c.name) + ".json");
        const fs::path path = data.root() / relative;
        if (c.make)
            c.make(relative);
        const bool was_directory = fs::is_directory(path);
        const std::string before = was_directory ? "" : read_file(path);

        CapturedLog log(pet::log::Level::Info);
        const auto result = pet::read_json_dict(path);

        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.data.has_value(), result.ok());
        if (*c.warning == '\0') {
            EXPECT_TRUE(log.texts().empty());
        } else {
            ASSERT_EQ(log.texts().size(), 1u);
            EXPECT_TRUE(starts_with(log.texts()[0], c.warning + path.string())) << log.texts()[0];
        }
        EXPECT_EQ(fs::exists(path), c.make != nullptr);
        EXPECT_EQ(fs::is_directory(path), was_directory);
        if (!was_directory) {
            EXPECT_EQ(read_file(path), before);
        }
    }
    EXPECT_EQ(names_in(data.root() / "fixtures").size(), 9u) << "a file was added or removed";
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

// args: target. Writes far more than the file-size limit allows.
PET_TEST_CHILD(write_over_size_limit) {
    std::signal(SIGXFSZ, SIG_IGN);  // turn the limit into EFBIG
    const rlimit limit{64, 64};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 4;
    const fs::path target = args.at(0);
    try {
        pet::atomic_write_json(target, Json{{"long", std::string(4096, 'x')}});
    } catch (const pet::AtomicWriteFailed& e) {
        return starts_with(e.what(), "写盘失败: " + target.string() + " (") ? 0 : 3;
    }
    return 2;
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
    const fs::path original = data.write_file("config.json", bytes);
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

    CapturedLog log(pet::log::Level::Info);
    EXPECT_EQ(pet::make_corrupt_copy(data.root() / "absent.json"), std::nullopt);
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_TRUE(starts_with(log.texts()[0], "无法保留损坏文件的副本 ")) << log.texts()[0];
}

}  // namespace
