#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/config_write_lock.h"
#include "pet/profiles/reset_generations.h"
#include "tests/support/slot_test_files.h"

namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::get_json;
using pet::testing::put_json;
using pet::testing::put_text;

class ResetGenerations : public pet::testing::SlotDirTest {
  protected:
    fs::path path() const { return pet::reset_generations_path(dir_); }
};

TEST_F(ResetGenerations, AFullResetIssuesATokenThatIsPendingUntilFinished) {
    EXPECT_EQ(pet::reset_token_for(dir_, "config.json"), "");
    const std::string token = pet::begin_reset_generation(dir_, "config.json");
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}")));
    try {
        pet::reset_token_for(dir_, "config.json");
        FAIL() << "a pending reset was read as a token";
    } catch (const pet::JsonStateError& error) {
        EXPECT_STREQ(error.what(), "配置 reset 尚未完成，拒绝普通读取/保存");
    }
    EXPECT_EQ(pet::reset_token_for(dir_, "config-slot-3.json"), "");  // other files go on
    // A pending entry does not block a new reset.
    const std::string retried = pet::begin_reset_generation(dir_, "config.json");
    EXPECT_NE(retried, token);
    pet::finish_reset_generation(dir_, "config.json", retried);
    EXPECT_EQ(pet::reset_token_for(dir_, "config.json"), retried);
    EXPECT_EQ(get_json(path()),
              Json({{"version", 2},
                    {"generations", {{"config.json", {{"token", retried}, {"pending", false}}}}}}));
}

TEST_F(ResetGenerations, VersionOneEntriesAreReadAsFinishedTokens) {
    put_json(path(),
             Json{{"version", 1}, {"generations", {{"config.json", 7}, {"config-b.json", "ab"}}}});
    EXPECT_EQ(pet::reset_token_for(dir_, "config.json"), "7");
    EXPECT_EQ(pet::reset_token_for(dir_, "config-b.json"), "ab");
    pet::finish_reset_generation(dir_, "config-c.json", "cd");
    EXPECT_EQ(get_json(path())["generations"]["config.json"],
              Json({{"token", "7"}, {"pending", false}}));
}

TEST_F(ResetGenerations, AnyDeviationMakesTheWholeFileUntrusted) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string file = path().string();
    const std::vector<Case> cases = {
        {"{", "配置 reset 代次不可信: " + file},
        {R"({"version": 2.0, "generations": {}})", "配置 reset 代次不可信: " + file},
        {R"({"version": true, "generations": {}})", "配置 reset 代次不可信: " + file},
        {R"({"version": 2, "generations": []})", "配置 reset 代次不可信: " + file},
        {R"({"version": 2, "generations": {"settings.json": {"token": "a", "pending": false}}})",
         "配置 reset 文件名不可信: " + file},
        {R"({"version": 2, "generations": {"config/x.json": {"token": "a", "pending": false}}})",
         "配置 reset 文件名不可信: " + file},
        {R"({"version": 1, "generations": {"config.json": -1}})",
         "配置 reset 旧代次不可信: " + file},
        {R"({"version": 1, "generations": {"config.json": true}})",
         "配置 reset 旧代次不可信: " + file},
        {R"({"version": 2, "generations": {"config.json": {"token": "", "pending": false}}})",
         "配置 reset 状态不可信: " + file},
        {R"({"version": 2, "generations": {"config.json": {"token": "a", "pending": 0}}})",
         "配置 reset 状态不可信: " + file},
        {R"({"version": 2, "generations": {"config.json": {"token": "a", "pending": false, "x": 1}}})",
         "配置 reset 状态不可信: " + file},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        put_text(path(), c.text);
        for (const char* name : {"config.json", "config-slot-1.json"}) {
            try {
                pet::reset_token_for(dir_, name);
                ADD_FAILURE() << "trusted for " << name;
            } catch (const pet::JsonStateError& error) {
                EXPECT_EQ(error.what(), c.message);
            }
        }
        EXPECT_THROW(pet::begin_reset_generation(dir_, "config.json"), pet::JsonStateError);
        EXPECT_EQ(pet::testing::read_file(path()), c.text);
    }
}

}  // namespace
