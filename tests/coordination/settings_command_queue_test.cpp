#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/json_dialect.h"
#include "pet/coordination/settings_command_queue.h"
#include "tests/support/captured_log.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
namespace cq = pet::command_queue;
using pet::json::Json;
using pet::log::Level;
using pet::testing::CapturedLog;
using pet::testing::read_file;

constexpr double T0 = 1'700'000'000.0;

class CommandQueueTest : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        dir_ = data_.root() / "data";
        fs::create_directories(dir_);
    }
    fs::path file() const { return cq::command_path(dir_); }
    Json stored() const { return pet::json::parse(read_file(file())); }
    void store_raw(const Json& doc) const {
        data_.write_file("data/" + std::string(cq::COMMAND_FILENAME), pet::json::dump(doc));
    }
    static Json entry(double issued_at, Json target = nullptr) {
        return Json{{"version", 1},           {"command", "profile_reset"}, {"target", target},
                    {"issued_at", issued_at}, {"issuer_pid", 42},           {"attempts", 0}};
    }
    fs::path dir_;
};

TEST_F(CommandQueueTest, WriteValidatesCommandAndTarget) {
    CapturedLog log;
    EXPECT_FALSE(cq::write_command(dir_, "format_disk", nullptr, T0));
    EXPECT_EQ(log.matching("指令通道：拒绝写入未知指令 'format_disk'", Level::Warning).size(), 1u);
    for (const Json& bad : {Json(-1), Json(true), Json(2.5), Json("3")}) {
        EXPECT_FALSE(cq::write_command(dir_, cq::CMD_PROFILE_RESET, bad, T0)) << bad;
    }
    EXPECT_EQ(log.matching("指令通道：拒绝写入非法 target ", Level::Warning).size(), 4u);
    EXPECT_FALSE(fs::exists(file()));

    ASSERT_TRUE(cq::write_command(dir_, cq::CMD_PROFILE_RESET, 0, T0, 4242));
    const Json doc = stored();
    // One unclaimed entry is the bare single-command form.
    EXPECT_FALSE(doc.contains("pending"));
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["command"], "profile_reset");
    EXPECT_EQ(doc["target"], 0);
    EXPECT_DOUBLE_EQ(doc["issued_at"].get<double>(), T0);
    EXPECT_EQ(doc["issuer_pid"], 4242);
    EXPECT_EQ(doc["attempts"], 0);
    EXPECT_TRUE(doc["id"].is_string());
    EXPECT_EQ(doc["id"].get<std::string>().size(), 32u);
    EXPECT_EQ(doc["id"].get<std::string>().find_first_not_of("0123456789abcdef"),
              std::string::npos);
}

TEST_F(CommandQueueTest, ClaimLeaseAndFinish) {
    ASSERT_TRUE(cq::write_command(dir_, cq::CMD_EXIT_SPAWNED_PETS, nullptr, T0));
    const auto first = cq::claim_command(dir_, T0 + 1.0);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["command"], "exit_spawned_pets");
    EXPECT_TRUE((*first)["target"].is_null());
    ASSERT_TRUE((*first)["claim"].is_string());

    // Claimed: the file gains the claim and a one-entry "pending".
    Json doc = stored();
    EXPECT_EQ(doc["claim"], (*first)["claim"]);
    ASSERT_EQ(doc["pending"].size(), 1u);
    EXPECT_EQ(doc["pending"][0]["id"], (*first)["id"]);

    EXPECT_FALSE(cq::claim_command(dir_, T0 + 1.0 + 29.9));
    EXPECT_FALSE(cq::consume_command(dir_, T0 + 1.0 + 29.9));
    const auto second = cq::claim_command(dir_, T0 + 1.0 + 30.0);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)["id"], (*first)["id"]);
    EXPECT_NE((*second)["claim"], (*first)["claim"]);

    // The first holder's lease ran out: its finish finds nothing.
    EXPECT_FALSE(cq::finish_command(dir_, *first, false, T0 + 32.0));
    EXPECT_TRUE(fs::exists(file()));
    EXPECT_TRUE(cq::finish_command(dir_, *second, false, T0 + 32.0));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(cq::finish_command(dir_, *second, false, T0 + 32.0));
}

TEST_F(CommandQueueTest, EntriesBehindALiveClaimAreTakenFirst) {
    ASSERT_TRUE(cq::write_command(dir_, cq::CMD_PROFILE_RESET, 1, T0));
    ASSERT_TRUE(cq::write_command(dir_, cq::CMD_PROFILE_RESET, 2, T0));
    const auto a = cq::claim_command(dir_, T0);
    const auto b = cq::consume_command(dir_, T0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)["target"], 1);
    EXPECT_EQ((*b)["target"], 2);
    EXPECT_EQ(stored()["pending"].size(), 1u);
    EXPECT_FALSE(cq::consume_command(dir_, T0 + 5.0));
    // An expired lease makes the entry consumable again.
    EXPECT_TRUE(cq::consume_command(dir_, T0 + 30.0));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(CommandQueueTest, RetriesAreBoundedAndExpiredLeasesDoNotCount) {
    ASSERT_TRUE(cq::write_command(dir_, cq::CMD_PROFILE_RESET, 5, T0));
    CapturedLog log;
    double now = T0;
    for (int failure = 1; failure <= 3; ++failure) {
        auto taken = cq::claim_command(dir_, now);
        ASSERT_TRUE(taken) << failure;
        // A lease that runs out before the finish is no attempt.
        now += 30.0;
        taken = cq::claim_command(dir_, now);
        ASSERT_TRUE(taken);
        EXPECT_EQ((*taken)["attempts"], failure - 1);
        EXPECT_TRUE(cq::finish_command(dir_, *taken, true, now));
        now += 1.0;
    }
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(log.matching("指令通道：profile_reset target=5 重试耗尽，失败结束（未报告成功）",
                           Level::Warning)
                  .size(),
              1u);
}

TEST_F(CommandQueueTest, FullQueueRefusesTheThirtyThird) {
    for (int i = 0; i < cq::MAX_PENDING_COMMANDS; ++i) {
        ASSERT_TRUE(cq::write_command(dir_, cq::CMD_PROFILE_RESET, i, T0 + i * 0.01)) << i;
    }
    CapturedLog log;
    EXPECT_FALSE(cq::write_command(dir_, cq::CMD_PROFILE_RESET, 99, T0 + 1.0));
    EXPECT_EQ(
        log.matching("指令通道：队列已满（32），拒绝写入，不覆盖旧指令", Level::Warning).size(),
        1u);
    const Json doc = stored();
    ASSERT_EQ(doc["pending"].size(), 32u);
    EXPECT_EQ(doc["pending"][0]["target"], 0);
    EXPECT_EQ(doc["pending"][31]["target"], 31);
}

TEST_F(CommandQueueTest, StaleEntriesOldOrFromTheFutureAreDropped) {
    Json doc = entry(T0 - 121.0, 1);
    doc["pending"] = Json::array(
        {entry(T0 - 121.0, 1), entry(T0 + 500.0, 2), entry(T0 + 100.0, 3), entry(T0 - 119.0, 4)});
    store_raw(doc);
    CapturedLog log;
    const auto taken = cq::consume_command(dir_, T0);
    ASSERT_TRUE(taken);
    EXPECT_EQ((*taken)["target"], 3);  // 100 s ahead is within the lifetime
    EXPECT_EQ(log.matching("指令通道：陈旧指令已丢弃 (121.0s 前)", Level::Warning).size(), 1u);
    EXPECT_EQ(log.matching("指令通道：陈旧指令已丢弃 (-500.0s 前)", Level::Warning).size(), 1u);
    const Json left = stored();
    EXPECT_FALSE(left.contains("pending"));
    EXPECT_EQ(left["target"], 4);
}

TEST_F(CommandQueueTest, InvalidEntriesAreDroppedWithTheirWarnings) {
    Json dup = entry(T0, 1);
    dup["id"] = "0123456789abcdef0123456789abcdef";
    Json half_claim = entry(T0, 2);
    half_claim["claim"] = "abc";  // no claimed_at: not a claim
    Json pending = Json::array({
        Json("text"),
        [] {
            Json e = entry(T0);
            e["version"] = 2;
            return e;
        }(),
        [] {
            Json e = entry(T0);
            e["command"] = "reboot";
            return e;
        }(),
        [] {
            Json e = entry(T0);
            e["issued_at"] = "now";
            return e;
        }(),
        entry(T0, true),
        entry(T0, -3),
        [] {
            Json e = entry(T0);
            e["attempts"] = 3;
            return e;
        }(),
        [] {
            Json e = entry(T0);
            e["attempts"] = true;
            return e;
        }(),
        [] {
            Json e = entry(T0);
            e["id"] = 7;
            return e;
        }(),
        dup,
        dup,
        half_claim,
    });
    Json doc = pending[9];
    doc["pending"] = pending;
    store_raw(doc);
    CapturedLog log;
    const auto first = cq::claim_command(dir_, T0);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["id"], "0123456789abcdef0123456789abcdef");
    const Json left = stored();
    ASSERT_EQ(left["pending"].size(), 2u);
    EXPECT_EQ(left["pending"][1]["target"], 2);
    EXPECT_FALSE(left["pending"][1].contains("claim"));
    for (const char* warning :
         {"指令通道：指令不是对象，已跳过", "指令通道：指令版本不匹配 (2)，已跳过",
          "指令通道：未知指令 'reboot'，已跳过", "指令通道：指令缺少合法 issued_at，已跳过",
          "指令通道：指令 target 非法 (true)，已跳过", "指令通道：指令 target 非法 (-3)，已跳过"}) {
        EXPECT_EQ(log.matching(warning, Level::Warning).size(), 1u) << warning;
    }
    EXPECT_EQ(log.matching("指令通道：非法/耗尽 attempts，失败结束").size(), 2u);
    EXPECT_EQ(log.matching("指令通道：重复/非法 id，已跳过").size(), 2u);
}

TEST_F(CommandQueueTest, CorruptFilesAreDroppedAndDeleted) {
    const struct {
        std::string bytes;
        const char* warning;
    } cases[] = {
        {"{not json", "指令通道：指令文件损坏，已跳过"},
        {"{\"command\": \"\xff\"}", "指令通道：指令编码损坏，已跳过: "},
        {R"({"pending": {"a": 1}})", "指令通道：pending 非法，已跳过"},
        {"[1, 2]", "指令通道：指令不是对象，已跳过"},
    };
    for (const auto& c : cases) {
        data_.write_file("data/" + std::string(cq::COMMAND_FILENAME), c.bytes);
        CapturedLog log;
        EXPECT_FALSE(cq::claim_command(dir_, T0));
        EXPECT_EQ(log.matching(c.warning, Level::Warning).size(), 1u) << c.warning;
        EXPECT_FALSE(fs::exists(file())) << c.warning;
    }
    Json many = Json::array();
    for (int i = 0; i < 33; ++i)
        many.push_back(entry(T0, i));
    store_raw(Json{{"pending", many}});
    EXPECT_FALSE(cq::consume_command(dir_, T0));
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(CommandQueueTest, UnreadableFileIsLeftUntouched) {
    // A directory in the file's place opens but cannot be read, like a
    // file that another program holds locked.
    fs::create_directories(file());
    data_.write_file(fs::relative(file() / "inside", data_.root()), "x");
    CapturedLog log;
    EXPECT_FALSE(cq::write_command(dir_, cq::CMD_PROFILE_RESET, 1, T0));
    EXPECT_FALSE(cq::claim_command(dir_, T0));
    EXPECT_FALSE(cq::consume_command(dir_, T0));
    EXPECT_FALSE(cq::finish_command(dir_, Json{{"id", "a"}, {"claim", "b"}}, false, T0));
    EXPECT_EQ(log.matching("指令通道：指令文件不可读，留给下一轮重试: ", Level::Warning).size(),
              4u);
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(read_file(file() / "inside"), "x");
}

}  // namespace
