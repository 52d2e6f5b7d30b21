// What an agent turn cost, as the link manager measures it: a custom
// agent's states raised by the test, a fake clock for the turn's end, and
// a balance query faked on the worker thread it runs on.
#include <QString>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/agent_link/agent_link_manager.h"
#include "pet/agent_link/base_agent_monitor.h"
#include "pet/config/config.h"
#include "tests/agent_link/link_test_doubles.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::agent_link {
namespace {

using json::Json;
using testing::ClockedLinkTimers;
using testing::FakeClock;
using testing::RecordingLinkSurface;

const QString BOT = QStringLiteral("bot");
const QString DONE_BUBBLE = QStringLiteral("bubble Bot 那边停了，结果怎么样要主人自己看一眼哦");
constexpr char DEEPSEEK[] = "api.deepseek.com";
constexpr int BOUND_MS = 10000;

// The balance service: answers in order ("!" fails the query), and what it
// was asked.
struct FakeBalance {
    struct Ask {
        std::string base_url;
        std::string api_key;
        bool verify_ssl = true;
    };
    std::mutex lock;
    std::deque<std::string> answers;
    std::vector<Ask> asked;

    std::size_t asks() {
        std::lock_guard guard(lock);
        return asked.size();
    }
};

AgentLinkManagerDeps::BalanceFetch fetch_from(const std::shared_ptr<FakeBalance>& service) {
    return [service](const std::string& base_url, const std::string& api_key, bool verify,
                     const std::atomic<bool>&) {
        std::lock_guard guard(service->lock);
        service->asked.push_back({base_url, api_key, verify});
        if (service->answers.empty()) {
            throw std::runtime_error("no answer scripted");
        }
        const std::string answer = service->answers.front();
        service->answers.pop_front();
        if (answer == "!") {
            throw std::runtime_error("HTTP 500");
        }
        return answer;
    };
}

class LinkManagerCostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cfg_ = std::make_shared<Config>(data_.config_home(), std::string(),
                                        std::make_shared<testing::FakeCredentialStore>());
        cfg_->set("agent_link",
                  Json{{"custom_agents",
                        Json::array({Json{{"key", "bot"},
                                          {"name", "Bot"},
                                          {"path", (data_.root() / "bot.jsonl").string()}}})},
                       {"bot", true}});
        cfg_->set("dialogue_mode", "custom");
        cfg_->set("agent_cost_enabled", true);
        use_provider("https://api.deepseek.com/v1", "sk-cost");
    }

    void TearDown() override {
        if (manager_) {
            manager_->shutdown();
        }
    }

    void use_provider(const std::string& base_url, const std::string& key) {
        chat::ChatSettings settings = cfg_->chat_settings();
        settings.active_config().base_url = base_url;
        settings.active_config().api_key = key;
        cfg_->set_chat_settings(settings);
    }

    void start_manager() {
        ASSERT_TRUE(cfg_->save());
        AgentLinkManagerDeps deps =
            testing::recorded_manager_deps(surface_, cfg_, clock_, &timers_);
        deps.fetch_balance = fetch_from(balance_);
        deps.balance_api_host = DEEPSEEK;
        manager_ = std::make_unique<AgentLinkManager>(std::move(deps));
    }

    void state(const char* word) {
        emit manager_->monitor(BOT)->state_event(AgentEvent{
            BOT, AgentEventKind::State, manager_->monitor(BOT)->emit_generation(), word, {}, {}});
    }
    // A turn from idle to its confirmed end, once its start balance is in.
    void turn() {
        state("thinking");
        ASSERT_TRUE(testing::process_events_until(
            [&] { return log_.count_containing("已记下 bot 本轮起始余额") > baselines_; },
            BOUND_MS));
        ++baselines_;
        timers_->advance(3.0);
        state("attention");
        timers_->advance(0.81);
    }
    int failures() const { return log_.count_containing("消费统计：余额查询失败"); }
    std::vector<QString> cost_bubbles() const {
        return surface_.starting(QStringLiteral("bubble 本轮消费"));
    }

    testing::CapturedLog log_;
    int baselines_ = 0;
    testing::TempDataDir data_;
    std::shared_ptr<Config> cfg_;
    std::shared_ptr<FakeBalance> balance_ = std::make_shared<FakeBalance>();
    FakeClock clock_;
    ClockedLinkTimers* timers_ = nullptr;
    RecordingLinkSurface surface_;
    std::unique_ptr<AgentLinkManager> manager_;
};

TEST_F(LinkManagerCostTest, TheBalanceDifferenceFollowsTheCompletionBubble) {
    balance_->answers = {"10.00", "9.99", "9.99", "10.20"};
    start_manager();
    turn();
    ASSERT_TRUE(testing::process_events_until([&] { return !cost_bubbles().empty(); }, BOUND_MS));
    EXPECT_EQ(surface_.calls.back(), "bubble 本轮消费 ¥0.01");
    EXPECT_EQ(surface_.calls.at(surface_.calls.size() - 2), DONE_BUBBLE);
    {
        std::lock_guard guard(balance_->lock);
        ASSERT_EQ(balance_->asked.size(), 2u);
        EXPECT_EQ(balance_->asked[1].base_url, "https://api.deepseek.com/v1");
        EXPECT_EQ(balance_->asked[1].api_key, "sk-cost");
        EXPECT_TRUE(balance_->asked[1].verify_ssl);
    }

    // Past the completion cooldown, a balance that went up costs nothing.
    timers_->advance(6.0);
    turn();
    ASSERT_TRUE(
        testing::process_events_until([&] { return cost_bubbles().size() == 2; }, BOUND_MS));
    EXPECT_EQ(cost_bubbles().back(), "bubble 本轮消费不足 ¥0.01");
}

TEST_F(LinkManagerCostTest, NoBalanceIsAskedUnlessTheSwitchAndTheServiceAllowIt) {
    struct Case {
        const char* name;
        bool enabled;
        std::string base_url;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"switch off", false, "https://api.deepseek.com", "sk-cost"},
        {"another service", true, "https://api.openai.com/v1", "sk-cost"},
        {"host named in the path", true, "https://proxy.example/api.deepseek.com/v1", "sk-cost"},
        {"host as a prefix of another", true, "https://api.deepseek.com.example/v1", "sk-cost"},
        {"no key", true, "https://api.deepseek.com", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cfg_->set("agent_cost_enabled", c.enabled);
        use_provider(c.base_url, c.key);
        start_manager();
        state("thinking");
        timers_->advance(3.0);
        state("attention");
        timers_->advance(0.81);
        EXPECT_EQ(surface_.calls.back(), DONE_BUBBLE);
        manager_->shutdown();
        manager_.reset();
        EXPECT_EQ(balance_->asks(), 0u);
        EXPECT_TRUE(cost_bubbles().empty());
    }
}

TEST_F(LinkManagerCostTest, ATurnWithoutAUsableStartOrEndShowsNoCost) {
    struct Case {
        const char* name;
        std::deque<std::string> answers;
        bool hidden_at_end;
        std::size_t asks;
    };
    const std::vector<Case> cases = {
        {"start query failed", {"!"}, false, 1},
        {"end query failed", {"10.00", "!"}, false, 2},
        {"not a number", {"10.00", "9.x"}, false, 2},
        {"ended while hidden", {"10.00"}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        surface_.calls.clear();
        surface_.shown = true;
        {
            std::lock_guard guard(balance_->lock);
            balance_->answers = c.answers;
            balance_->asked.clear();
        }
        start_manager();
        const int answered = log_.count_containing("本轮起始余额") + failures();
        state("thinking");
        ASSERT_TRUE(testing::process_events_until(
            [&] { return log_.count_containing("本轮起始余额") + failures() > answered; },
            BOUND_MS));
        timers_->advance(3.0);
        surface_.shown = !c.hidden_at_end;
        state("attention");
        timers_->advance(0.81);
        if (c.asks == 2) {
            const int failed = failures();
            ASSERT_TRUE(
                testing::process_events_until([&] { return failures() > failed; }, BOUND_MS));
        }
        manager_->shutdown();
        manager_.reset();
        EXPECT_EQ(balance_->asks(), c.asks);
        EXPECT_TRUE(cost_bubbles().empty());
    }
}

TEST_F(LinkManagerCostTest, ModelAccessRetriesOfASessionCountUntilTheSessionMovesOn) {
    start_manager();
    // Model-access reports come from the host's bridge only.
    BaseAgentMonitor* host = manager_->monitor(QStringLiteral("kyv"));
    ASSERT_NE(host, nullptr);
    const auto semantic = [&](Json record) {
        record["agent"] = "kyv";
        emit host->normalized_event(agent_event_normalizer::normalize_event(record));
    };
    const auto alert_text = [&](const char* session) {
        emit host->model_access(QStringLiteral("kyv"), Json{{"sessionId", session}});
        const AlertSpec* alert = surface_.on_screen(QStringLiteral("model-access:") + session);
        return alert ? alert->text : QString();
    };
    const Json retry{{"event", "llm/retry"}, {"sessionId", "S"}, {"failure", {{"code", "429"}}}};
    semantic(retry);
    semantic(retry);
    semantic(Json{{"event", "llm/retry"}, {"sessionId", "S"}, {"errorMessage", "socket hang up"}});
    // Another session's and a retry for another reason count nothing here.
    semantic(Json{{"event", "llm/retry"}, {"sessionId", "T"}, {"failure", {{"code", "429"}}}});
    semantic(Json{{"event", "llm/retry"}, {"sessionId", "S"}, {"errorCode", "BAD_REQUEST"}});
    EXPECT_EQ(alert_text("S"), "KYV 模型访问失败，已连续 3 次；请稍后重试。");

    // Progress of the session forgets its count: past the merge window the
    // next report stands alone.
    semantic(Json{{"event", "tool/call"}, {"sessionId", "S"}, {"tool", "bash"}});
    timers_->advance(9.0);
    EXPECT_EQ(alert_text("S"), "KYV 模型访问失败，本次请求未完成；请稍后重试。");
}

}  // namespace
}  // namespace pet::agent_link
