// The balance bubble against a balance service faked on 127.0.0.1: the
// 30 s cache shared by the pet processes of one data folder, late results
// for a pet that has gone, time-outs and failures, and what the cache file
// and the log must never hold.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pet/island/balance_checks.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::island {
namespace {

const char* BALANCE_BODY =
    R"({"is_available":true,"balance_infos":[{"currency":"CNY","total_balance":"110.00",)"
    R"("granted_balance":"10.00","topped_up_balance":"100.00"}]})";
const char* SHOWN = "余额情况：余额 ¥110.00（充值 ¥100.00 / 赠送 ¥10.00）";
const std::string KEY = "sk-test-0123456789abcdef";

// The balance service: a fake on 127.0.0.1 that answers every request
// with what the mode says and logs it.
class FakeBalanceServer {
  public:
    enum class Mode { Answer, Unauthorized, Silent };

    FakeBalanceServer() { set_mode(Mode::Answer); }
    void set_mode(Mode mode) {
        switch (mode) {
            case Mode::Answer:
                provider_.set_default_reply(
                    pet::test::json_reply(QJsonDocument::fromJson(BALANCE_BODY).object()));
                return;
            case Mode::Unauthorized:
                provider_.set_default_reply(pet::test::json_reply(QJsonObject(), 401));
                return;
            case Mode::Silent:
                provider_.set_default_reply(pet::test::silent_reply());
                return;
        }
    }
    int requests() const { return static_cast<int>(provider_.request_count()); }
    pet::test::FakeRequest request(std::size_t index) const {
        return provider_.requests().at(index);
    }
    std::string base_url() const { return provider_.base_url() + "/v1"; }

  private:
    pet::test::FakeChatProvider provider_;
};

// Records the bubbles without their word joiners; the balance bubble's
// own text, subtitle and animation are kept as they came.
class BubbleHost : public BalanceSpeaker {
  public:
    std::vector<std::string> bubbles;
    std::string glued;
    BalanceSubtitle subtitle;
    std::vector<std::string> animations;
    bool is_visible() const override { return true; }
    bool show_bubble(const std::string& text, int) override {
        bubbles.push_back(QString::fromStdString(text).remove(QChar(0x2060)).toStdString());
        return true;
    }
    bool show_balance_bubble(const std::string& text, const BalanceSubtitle& under,
                             int duration_ms) override {
        glued = text;
        subtitle = under;
        return show_bubble(text, duration_ms);
    }
    void request_link_anim(const std::string& name) override { animations.push_back(name); }
    bool shown(const std::string& text) const {
        return std::find(bubbles.begin(), bubbles.end(), text) != bubbles.end();
    }
};

class BalanceChecksTest : public pet::testing::DataDirTest {
  protected:
    FakeBalanceServer server_;
    BubbleHost host_;
    std::string key_ = KEY;

    std::unique_ptr<BalanceChecks> make_checks(int timeout_ms = BALANCE_TIMEOUT_MS,
                                               BalanceSpeaker* host = nullptr,
                                               SettingReader dialogue = {}) {
        BalanceDeps deps;
        deps.cache_path = data_.root() / BALANCE_CACHE_FILE;
        deps.request = [this] {
            return BalanceRequest{"deepseek", server_.base_url(), key_, true};
        };
        deps.island_active = [] { return true; };
        deps.default_host = [this, host]() -> BalanceSpeaker* { return host ? host : &host_; };
        deps.timeout_ms = timeout_ms;
        deps.dialogue = std::move(dialogue);
        return std::make_unique<BalanceChecks>(std::move(deps));
    }
    bool wait_for_bubble(const std::string& text) {
        return pet::testing::process_events_until([&] { return host_.shown(text); }, 30000);
    }
};

TEST_F(BalanceChecksTest, RequestsWithinThirtySecondsReachTheServiceOnceAcrossProcesses) {
    auto first = make_checks();
    first->show_balance();
    ASSERT_TRUE(wait_for_bubble(SHOWN));
    EXPECT_TRUE(host_.shown("让我看看余额…"));
    ASSERT_EQ(server_.requests(), 1);
    EXPECT_EQ(server_.request(0).method, "GET");
    EXPECT_EQ(server_.request(0).path, "/user/balance");
    EXPECT_EQ(server_.request(0).header("authorization").toStdString(), "Bearer " + KEY);

    // Again from memory, then from another process of the same folder.
    host_.bubbles.clear();
    first->show_balance();
    EXPECT_EQ(host_.bubbles, std::vector<std::string>{SHOWN});
    auto second = make_checks();
    host_.bubbles.clear();
    second->show_balance();
    EXPECT_EQ(host_.bubbles, std::vector<std::string>{SHOWN});
    EXPECT_EQ(server_.requests(), 1);

    // The file ties the entry to the key without any trace of the key.
    const std::string file = pet::testing::read_file(data_.root() / BALANCE_CACHE_FILE);
    const std::string plain_hash =
        QCryptographicHash::hash(QByteArray::fromStdString(KEY), QCryptographicHash::Sha256)
            .toHex()
            .left(12)
            .toStdString();
    EXPECT_NE(file.find("deepseek"), std::string::npos) << file;
    EXPECT_EQ(file.find(KEY), std::string::npos);
    EXPECT_EQ(file.find(plain_hash), std::string::npos);

    // Another key is another account: the cache no longer answers.
    key_ = "sk-other";
    second->show_balance();
    EXPECT_TRUE(pet::testing::process_events_until([&] { return server_.requests() == 2; }, 30000));
}

TEST_F(BalanceChecksTest, TheResultIsSaidInTheChosenStyle) {
    const std::string result = std::string(SHOWN).substr(std::string("余额情况：").size());
    struct Case {
        const char* name;
        json::Json config;
        std::vector<std::string> said;
    };
    const json::Json own =
        json::Json::parse(R"({"global":{"balance.result":["主人，{text}","钱包：{text}"]},)"
                          R"("agents":{"kyv":{"balance.result":"不走这里"}}})");
    const std::vector<Case> cases = {
        // The user's own phrases rotate; the agent layers are never asked.
        {"custom",
         {{"dialogue_mode", "custom"}, {"dialogue_phrases", own}},
         {"主人，" + result, "钱包：" + result, "主人，" + result}},
        // No phrase for the event: the plain text.
        {"custom without it",
         {{"dialogue_mode", "custom"}, {"dialogue_phrases", {{"global", json::Json::object()}}}},
         {SHOWN, SHOWN, SHOWN}},
        // A built-in style without that preset loaded.
        {"legacy", {{"dialogue_mode", "legacy"}}, {SHOWN, SHOWN, SHOWN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto checks =
            make_checks(BALANCE_TIMEOUT_MS, nullptr,
                        [config = c.config](std::string_view key, const json::Json& fallback) {
                            const auto found = config.find(std::string(key));
                            return found == config.end() ? fallback : *found;
                        });
        host_.bubbles.clear();
        checks->show_balance();
        ASSERT_TRUE(wait_for_bubble(c.said[0]));
        for (std::size_t i = 1; i < c.said.size(); ++i) {
            host_.bubbles.clear();
            checks->show_balance();
            EXPECT_EQ(host_.bubbles, std::vector<std::string>{c.said[i]});
        }
    }
}

TEST_F(BalanceChecksTest, AResultForAPetThatHasGoneShowsNothingButIsStillCached) {
    auto host = std::make_unique<BubbleHost>();
    auto checks = make_checks();
    pet::testing::CapturedLog log;
    checks->show_balance([&host]() -> BalanceSpeaker* { return host.get(); });
    // A second request while the first runs is ignored.
    checks->show_balance([&host]() -> BalanceSpeaker* { return host.get(); });
    // The pet exits before the service could answer.
    host.reset();
    ASSERT_TRUE(pet::testing::process_events_until(
        [&] { return log.count_containing("发起桌宠已不在") == 1; }, 30000));
    EXPECT_EQ(server_.requests(), 1);
    checks->show_balance();
    EXPECT_EQ(host_.bubbles, std::vector<std::string>{SHOWN});
}

TEST_F(BalanceChecksTest, FailuresShowTheirReasonAndNeverTheKey) {
    pet::testing::CapturedLog log;
    server_.set_mode(FakeBalanceServer::Mode::Unauthorized);
    auto checks = make_checks();
    checks->show_balance();
    EXPECT_TRUE(wait_for_bubble("余额查询失败：HTTP 401"));

    server_.set_mode(FakeBalanceServer::Mode::Silent);
    auto slow = make_checks(300);
    slow->show_balance();
    EXPECT_TRUE(wait_for_bubble("余额查询失败：请求超时"));

    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find(KEY), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("Bearer"), std::string::npos) << line.text;
    }
    for (const auto& bubble : host_.bubbles) {
        EXPECT_EQ(bubble.find(KEY), std::string::npos) << bubble;
    }
    // Nothing failed is cached.
    EXPECT_FALSE(std::filesystem::exists(data_.root() / BALANCE_CACHE_FILE));
}

TEST_F(BalanceChecksTest, AResultAfterQuitIsDropped) {
    server_.set_mode(FakeBalanceServer::Mode::Silent);
    auto checks = make_checks();
    checks->show_balance();
    ASSERT_TRUE(pet::testing::process_events_until([&] { return server_.requests() == 1; }, 30000));
    // The worker is cancelled and joined within the quit bound.
    checks->shutdown(5.0);
    EXPECT_FALSE(checks->busy());
    const size_t shown = host_.bubbles.size();
    QCoreApplication::processEvents();
    EXPECT_EQ(host_.bubbles.size(), shown);
    checks->show_balance();
    QCoreApplication::processEvents();
    EXPECT_EQ(server_.requests(), 1);
}

TEST_F(BalanceChecksTest, ThePeriodicBubbleFollowsItsMinutesAndTheIslandModule) {
    struct Case {
        long long minutes;
        bool island;
        int interval_ms;
    };
    for (const Case& c : std::vector<Case>{{0, true, -1},
                                           {5, true, 300000},
                                           {-3, true, -1},
                                           {5, false, -1},
                                           {1440, true, 86400000}}) {
        SCOPED_TRACE(c.minutes);
        BalanceDeps deps;
        deps.cache_path = data_.root() / BALANCE_CACHE_FILE;
        deps.island_active = [&c] { return c.island; };
        deps.refresh_minutes = [&c] { return c.minutes; };
        BalanceChecks checks(std::move(deps));
        checks.apply_timer();
        EXPECT_EQ(checks.timer_interval_ms(), c.interval_ms);
    }
}

// The island card as the balance sees it: every text it was given, and
// the bounces.
class FakeCard : public BalanceCard {
  public:
    std::vector<std::string> texts;
    int bounces = 0;
    void set_balance_info(const std::string& hint, const std::string& text) override {
        EXPECT_EQ(hint, "峰谷提示");
        texts.push_back(text);
    }
    void notify_event(const std::string& event) override { bounces += event == "balance"; }
};

TEST_F(BalanceChecksTest, TheIslandCardRefreshesSilentlyAtMostOnceAMinute) {
    FakeCard card;
    double now_s = 1000.0;
    auto make = [&](bool chat) {
        BalanceDeps deps;
        deps.cache_path = data_.root() / BALANCE_CACHE_FILE;
        deps.request = [this] {
            return BalanceRequest{"deepseek", server_.base_url(), key_, true};
        };
        deps.island_active = [] { return true; };
        deps.default_host = [this]() -> BalanceSpeaker* { return &host_; };
        deps.island_card = [&card]() -> BalanceCard* { return &card; };
        deps.tier_hint = [] { return std::string("峰谷提示"); };
        deps.bubble_hint = [] { return BalanceSubtitle{"<span>高峰</span>", true}; };
        deps.monotonic_s = [&now_s] { return now_s; };
        deps.chat_enabled = chat;
        return std::make_unique<BalanceChecks>(std::move(deps));
    };
    const std::string CARD = "余额 ¥110.00（充值 ¥100.00 / 赠送 ¥10.00）";

    make(false)->quiet_refresh();
    key_.clear();
    auto checks = make(true);
    checks->quiet_refresh();
    EXPECT_EQ(card.texts,
              (std::vector<std::string>{"此版本无余额查询", "未配置 API Key（设置 → 聊天）"}));
    key_ = KEY;

    // A failed query: the card says so, and opening it again within 60 s
    // starts none.
    server_.set_mode(FakeBalanceServer::Mode::Unauthorized);
    card.texts.clear();
    checks->quiet_refresh();
    checks->quiet_refresh();  // ignored while one runs
    ASSERT_TRUE(pet::testing::process_events_until(
        [&] { return card.texts.size() == 2 && !checks->quiet_busy(); }, 30000));
    EXPECT_EQ(card.texts, (std::vector<std::string>{"查询中…", "余额查询失败"}));
    now_s += 59.0;
    checks->quiet_refresh();
    EXPECT_EQ(card.texts.back(), "刚刚查询过，稍后自动更新");
    EXPECT_EQ(server_.requests(), 1);

    // After the minute it asks again; the answer fills the card without a
    // bubble or a bounce, and the cache then serves it.
    server_.set_mode(FakeBalanceServer::Mode::Answer);
    now_s += 2.0;
    checks->quiet_refresh();
    ASSERT_TRUE(
        pet::testing::process_events_until([&] { return card.texts.back() == CARD; }, 30000));
    checks->quiet_refresh();
    EXPECT_EQ(card.texts.back(), CARD);
    EXPECT_EQ(server_.requests(), 2);
    EXPECT_EQ(card.bounces, 0);
    EXPECT_TRUE(host_.bubbles.empty());

    // A bubble query feeds the card too, with its bounce; the bubble's
    // phrases are glued, the hint is its subtitle, and 110 yuan is a full
    // purse.
    checks->show_balance();
    EXPECT_EQ(host_.bubbles, std::vector<std::string>{SHOWN});
    EXPECT_NE(host_.glued, SHOWN);
    EXPECT_EQ(host_.subtitle.text, "<span>高峰</span>");
    EXPECT_TRUE(host_.subtitle.rich);
    EXPECT_EQ(host_.animations, std::vector<std::string>{"余额-钱袋满溢"});
    EXPECT_EQ(card.bounces, 1);
    EXPECT_EQ(server_.requests(), 2);
}

}  // namespace
}  // namespace pet::island
