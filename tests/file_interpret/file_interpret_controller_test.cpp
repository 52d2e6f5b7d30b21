#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pet/chat/chat_service.h"
#include "pet/chat/prompt_builder.h"
#include "pet/chat/session_store.h"
#include "pet/config/config.h"
#include "pet/file_interpret/file_interpret_controller.h"
#include "pet/file_interpret/interpret_files.h"
#include "pet/file_interpret/interpret_host.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace {

using namespace pet::file_interpret;
using pet::json::Json;
using pet::test::FakeChatProvider;
using pet::testing::process_events_until;

constexpr int BOUND_MS = 10000;

struct Bubble {
    QString text;
    int ms = 0;
};

class RecordingHost final : public InterpretHost {
  public:
    explicit RecordingHost(pet::ConfigView& config) : config_(config) {}
    pet::ConfigView* cfg() override { return &config_; }
    bool show_alert(const pet::bubble::AlertRequest& request) override {
        alerts.push_back(request);
        return true;
    }
    void resolve_alert(const QString& alert_id) override { resolved.push_back(alert_id); }
    void show_bubble(const QString& text, int duration_ms) override {
        bubbles.push_back({text, duration_ms});
    }
    // The button of the newest question with this label.
    void click(const QString& label) {
        for (const auto& button : alerts.back().buttons) {
            if (button.label == label) {
                button.callback();
                return;
            }
        }
        ADD_FAILURE() << "no button " << label.toStdString();
    }
    std::vector<QString> bubble_texts_starting(const QString& head) const {
        std::vector<QString> found;
        for (const Bubble& b : bubbles) {
            if (b.text.startsWith(head)) {
                found.push_back(b.text);
            }
        }
        return found;
    }

    std::vector<pet::bubble::AlertRequest> alerts;
    std::vector<QString> resolved;
    std::vector<Bubble> bubbles;

  private:
    pet::ConfigView& config_;
};

class InterpretController : public pet::testing::DataDirTest {
  protected:
    void SetUp() override { set_chat(true); }

    void set_chat(bool with_key) {
        Json provider = {{"base_url", fake_.base_url()}, {"model", "fake-model"}};
        if (with_key) {
            provider["api_key"] = "sk-test";
        }
        config_->set("chat",
                     Json{{"active_provider", "fake"}, {"providers", {{"fake", provider}}}});
    }

    std::unique_ptr<FileInterpretController> controller() {
        FileInterpretDeps deps;
        deps.clock = clock_.fn();
        deps.prompt_builder = std::make_shared<const pet::chat::PromptBuilder>();
        deps.make_service = [this] {
            auto service = std::make_unique<pet::chat::ChatService>();
            QObject::connect(service.get(), &pet::chat::ChatService::delta,
                             [this](const QString&, const QString&) { ++deltas_; });
            return service;
        };
        deps.start_heartbeat = [this](int ms) { heartbeats_.push_back(ms); };
        deps.stop_heartbeat = [this] { heartbeats_.push_back(0); };
        return std::make_unique<FileInterpretController>(host_, std::move(deps));
    }

    QString file(const std::string& name, const std::string& bytes) {
        return QString::fromStdString(data_.write_file("drop/" + name, bytes).string());
    }

    bool idle_after(FileInterpretController& c) {
        return process_events_until([&] { return c.state() == InterpretState::Idle; }, BOUND_MS);
    }

    std::vector<pet::chat::ChatSession> sessions() {
        pet::chat::SessionStore store(config_->dir(), "");
        store.flush();
        return store.list("vurodadu");
    }

    std::shared_ptr<pet::testing::FakeCredentialStore> credentials_ =
        std::make_shared<pet::testing::FakeCredentialStore>();
    std::unique_ptr<pet::Config> config_ =
        std::make_unique<pet::Config>(data_.config_home(), std::string(), credentials_);
    FakeChatProvider fake_;
    RecordingHost host_{*config_};
    pet::testing::FakeClock clock_;
    std::vector<int> heartbeats_;
    int deltas_ = 0;
};

QJsonObject last_user_message(const pet::test::FakeRequest& request) {
    const QJsonArray messages = request.json().value("messages").toArray();
    return messages.last().toObject();
}

TEST_F(InterpretController, ConfirmSendsTheFilesInANewSessionThatKeepsTheSummary) {
    const QString notes = file("notes.md", "# 会议纪要\n明天发布");
    const QString todo = file("todo.txt", "买牛奶");
    fake_.enqueue(
        pet::test::sse_answer({{QStringLiteral("这是"), {}}, {QStringLiteral("会议纪要。"), {}}}));
    auto c = controller();
    c->offer({notes, todo});

    ASSERT_EQ(host_.alerts.size(), 1u);
    const pet::bubble::AlertRequest& question = host_.alerts.front();
    EXPECT_EQ(question.text, QStringLiteral("要解读刚吃掉的 notes.md、todo.txt 吗？"));
    EXPECT_EQ(question.subtitle,
              QStringLiteral("内容将发送给当前配置的 AI 模型进行解读；文件本身不会被修改或上传"));
    EXPECT_EQ(question.id, QString::fromUtf8(CONFIRM_ALERT_ID));
    EXPECT_EQ(question.priority, 1);
    EXPECT_EQ(question.alert_type, QStringLiteral("file_interpret"));
    EXPECT_TRUE(question.sticky);
    ASSERT_EQ(question.buttons.size(), 2u);
    EXPECT_EQ(question.buttons[1].label, QStringLiteral("不用了"));
    EXPECT_EQ(c->state(), InterpretState::Awaiting);
    EXPECT_EQ(fake_.request_count(), 0u) << "nothing leaves before the user agrees";

    host_.click(QStringLiteral("解读"));
    EXPECT_EQ(host_.resolved, std::vector<QString>{QString::fromUtf8(CONFIRM_ALERT_ID)});
    EXPECT_EQ(c->state(), InterpretState::Running);
    EXPECT_EQ(heartbeats_, std::vector<int>{15000});
    ASSERT_TRUE(idle_after(*c));

    ASSERT_EQ(fake_.request_count(), 1u);
    const QString sent = last_user_message(fake_.requests().front()).value("content").toString();
    EXPECT_TRUE(sent.startsWith(
        QStringLiteral("本次拖入的文件：notes.md、todo.txt\n\n【文件：notes.md】")));
    EXPECT_TRUE(sent.contains(QStringLiteral("明天发布")));
    EXPECT_TRUE(sent.endsWith(QString::fromUtf8(INTERPRET_INSTRUCTION)));
    EXPECT_FALSE(fake_.requests().front().json().contains("tools")) << "web search stays off";

    EXPECT_EQ(host_.bubbles.front().text, QStringLiteral("开始解读《2 个文件》～读完了告诉你"));
    EXPECT_EQ(host_.bubbles.back().text, QStringLiteral("解读完成：这是会议纪要。"));
    EXPECT_EQ(host_.bubbles.back().ms, 6000);
    EXPECT_EQ(heartbeats_.back(), 0) << "the heartbeat stops with the answer";

    const auto stored = sessions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().custom_title, "文件解读：2 个文件");
    ASSERT_EQ(stored.front().messages.size(), 2u);
    EXPECT_EQ(QString::fromStdString(stored.front().messages[0].content), sent);
    EXPECT_EQ(stored.front().messages[1].role, "assistant");
    EXPECT_EQ(stored.front().messages[1].content, "这是会议纪要。");
}

TEST_F(InterpretController, ProgressIsReportedAtEachBeatOfTheInterval) {
    const QString log = file("build.log", "error: x");
    pet::test::FakeReply slow = pet::test::sse_answer(
        {{QStringLiteral("第一段"), {}}, {QStringLiteral("第二段"), {}}}, "stop", 0);
    // The rest of the answer only after the beats.
    for (std::size_t i = 1; i < slow.chunks.size(); ++i) {
        slow.chunks[i].delay_ms = i == 1 ? 800 : 0;
    }
    fake_.enqueue(slow);
    auto c = controller();
    c->offer({log});
    host_.click(QStringLiteral("解读"));
    ASSERT_TRUE(process_events_until([&] { return deltas_ >= 1; }, BOUND_MS));
    // A 40-second answer at 15 s: beats at 15 and 30, the answer at 40.
    clock_.advance(15.0);
    c->heartbeat();
    clock_.advance(15.0);
    c->heartbeat();
    clock_.advance(10.0);
    ASSERT_TRUE(idle_after(*c));
    c->heartbeat();
    EXPECT_EQ(
        host_.bubble_texts_starting(QStringLiteral("正在解读")),
        (std::vector<QString>{QStringLiteral("正在解读《build.log》…（已读 3 字 / 15 秒）"),
                              QStringLiteral("正在解读《build.log》…（已读 3 字 / 30 秒）")}));
    for (const Bubble& b : host_.bubbles) {
        if (b.text.startsWith(QStringLiteral("正在解读"))) {
            EXPECT_EQ(b.ms, 3500);
        }
    }
    EXPECT_EQ(sessions().front().custom_title, "文件解读：build.log");
}

TEST_F(InterpretController, AFailedRequestSaysSoForSixSecondsAndKeepsTheQuestionInTheSession) {
    fake_.enqueue(pet::test::error_reply(500, QStringLiteral("服务器开小差")));
    auto c = controller();
    c->offer({file("a.md", "a")});
    host_.click(QStringLiteral("解读"));
    ASSERT_TRUE(idle_after(*c));
    ASSERT_TRUE(host_.bubbles.back().text.startsWith(QStringLiteral("解读失败了：")))
        << host_.bubbles.back().text.toStdString();
    EXPECT_EQ(host_.bubbles.back().ms, 6000);
    const auto stored = sessions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.front().messages.size(), 1u);
}

TEST_F(InterpretController, ADropWhileAskingReplacesTheQuestionAndOneWhileReadingIsRefused) {
    const QString first = file("first.md", "1");
    const QString second = file("second.md", "2");
    auto c = controller();
    c->offer({first});
    c->offer({second});
    ASSERT_EQ(host_.alerts.size(), 2u);
    EXPECT_EQ(host_.alerts[1].id, host_.alerts[0].id) << "the queue replaces it by its id";
    EXPECT_EQ(c->pending(), QStringList{second});

    fake_.enqueue(pet::test::sse_reply({pet::test::sse_delta(QStringLiteral("…"))}, 0,
                                       pet::test::FakeReply::End::Stall));
    host_.click(QStringLiteral("解读"));
    ASSERT_EQ(c->state(), InterpretState::Running);
    c->offer({first});
    EXPECT_EQ(host_.alerts.size(), 2u);
    EXPECT_EQ(host_.bubbles.back().text, QStringLiteral("正在解读上一个文件，先等等它～"));
    EXPECT_EQ(c->state(), InterpretState::Running);
}

TEST_F(InterpretController, WithoutAKeyNothingIsSentAndNoSessionIsMade) {
    set_chat(false);
    auto c = controller();
    c->offer({file("a.md", "a")});
    host_.click(QStringLiteral("解读"));
    EXPECT_EQ(c->state(), InterpretState::Idle);
    EXPECT_EQ(host_.bubbles.back().text,
              QStringLiteral("还没配置 AI 模型的 API Key，先到设置里配好吧"));
    EXPECT_FALSE(c->session().has_value());
    EXPECT_TRUE(sessions().empty());
    EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(InterpretController, DeclineAsksNothingMore) {
    auto c = controller();
    c->offer({file("a.md", "a")});
    host_.click(QStringLiteral("不用了"));
    EXPECT_EQ(c->state(), InterpretState::Idle);
    EXPECT_TRUE(c->pending().isEmpty());
    EXPECT_EQ(host_.resolved.size(), 1u);
    // A late click on the answered question's other button starts nothing.
    host_.click(QStringLiteral("解读"));
    EXPECT_EQ(c->state(), InterpretState::Idle);
    EXPECT_EQ(fake_.request_count(), 0u);
}

TEST_F(InterpretController, WhatADropOffers) {
    QDir(QString::fromStdString((data_.root() / "drop").string())).mkpath("folder");
    const QString folder = QString::fromStdString((data_.root() / "drop/folder").string());
    const QStringList four = {file("a.md", "a"), file("b.md", "b"), file("c.md", "c"),
                              file("d.md", "d")};
    const struct {
        const char* name;
        Json group;
        QStringList paths;
        QString alert;  // empty: no question
        QString bubble;
    } cases[] = {
        {"no text file",
         Json::object(),
         {folder, file("p.png", "x"), file("d.pdf", "x")},
         {},
         QStringLiteral("这些文件我读不了：目前只认文本类文件哦")},
        {"four files",
         Json::object(),
         four,
         QStringLiteral("要解读刚吃掉的 a.md、b.md、c.md… 吗？"),
         {}},
        {"switched off", Json{{"enabled", false}}, four, {}, {}},
        {"off as text", Json{{"enabled", "off"}}, four, {}, {}},
        {"unknown text asks",
         Json{{"enabled", "perhaps"}},
         {four[0]},
         QStringLiteral("要解读刚吃掉的 a.md 吗？"),
         {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        config_->set("file_interpret", k.group);
        host_.alerts.clear();
        host_.bubbles.clear();
        auto c = controller();
        c->offer(k.paths);
        if (k.alert.isEmpty()) {
            EXPECT_TRUE(host_.alerts.empty());
            EXPECT_EQ(c->state(), InterpretState::Idle);
        } else {
            ASSERT_EQ(host_.alerts.size(), 1u);
            EXPECT_EQ(host_.alerts.front().text, k.alert);
        }
        if (k.bubble.isEmpty()) {
            EXPECT_TRUE(host_.bubbles.empty());
        } else {
            ASSERT_EQ(host_.bubbles.size(), 1u);
            EXPECT_EQ(host_.bubbles.front().text, k.bubble);
        }
    }
}

TEST(SummaryBubble, LongerRepliesStayLongerWithinBounds) {
    EXPECT_EQ(summary_bubble_ms(QString(100, QChar(0x5B57))), 19000);
    EXPECT_EQ(summary_bubble_ms(QStringLiteral("好")), 6000);
    EXPECT_EQ(summary_bubble_ms(QString(1000, 'x')), 20000);
}

}  // namespace
