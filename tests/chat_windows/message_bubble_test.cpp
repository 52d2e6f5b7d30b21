#include "pet/chat_windows/message_bubble.h"

#include <vector>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include "pet/menu/external_opener.h"
#include "tests/support/process_events_until.h"
#include "tests/support/virtual_desktop.h"

namespace {

using pet::chat_windows::modern::MessageBubble;

QToolButton* toggle_of(MessageBubble& bubble) {
    return bubble.findChild<QToolButton*>(QStringLiteral("thinking-toggle"));
}
QLabel* label_of(MessageBubble& bubble, const char* name) {
    return bubble.findChild<QLabel*>(QString::fromLatin1(name));
}

// The panel's texts refresh on an 80 ms timer.
void let_panel_refresh(MessageBubble& bubble, const QString& expected) {
    pet::testing::process_events_until([&] { return toggle_of(bubble)->text() == expected; }, 5000);
}

TEST(MessageBubble, ThinkingPanelOpensWhileStreamingAndFoldsAtTheFirstText) {
    MessageBubble bubble(QStringLiteral("assistant"));
    bubble.set_state(QStringLiteral("streaming"));
    EXPECT_TRUE(toggle_of(bubble)->isHidden());
    EXPECT_FALSE(bubble.has_thinking());

    bubble.append_reasoning(QStringLiteral(" 先想"));
    bubble.append_reasoning(QStringLiteral("一想 "));
    let_panel_refresh(bubble, QStringLiteral("▾ 💭 深度思考中…（6 字）"));
    EXPECT_EQ(toggle_of(bubble)->text(), QStringLiteral("▾ 💭 深度思考中…（6 字）"));
    EXPECT_FALSE(label_of(bubble, "thinking-body")->isHidden());

    bubble.add_activity(QStringLiteral("🔍 天气"));
    bubble.finish_thinking();
    EXPECT_EQ(toggle_of(bubble)->text(), QStringLiteral("▸ 💭 已联网搜索并深度思考（6 字）"));
    EXPECT_TRUE(label_of(bubble, "thinking-body")->isHidden());
    // Expanding the finished panel shows the lines and the trimmed reasoning.
    toggle_of(bubble)->click();
    EXPECT_FALSE(label_of(bubble, "thinking-body")->isHidden());
    EXPECT_EQ(label_of(bubble, "thinking-body")->text(), QStringLiteral("🔍 天气\n\n先想一想"));
    EXPECT_EQ(toggle_of(bubble)->text(), QStringLiteral("▾ 💭 已联网搜索并深度思考（6 字）"));
    toggle_of(bubble)->click();
    EXPECT_TRUE(label_of(bubble, "thinking-body")->isHidden());

    const auto record = bubble.thinking_record();
    EXPECT_EQ(record.reasoning, QStringLiteral(" 先想一想 "));
    EXPECT_EQ(record.activity, QStringList{QStringLiteral("🔍 天气")});
}

TEST(MessageBubble, RestoredThinkingIsFoldedAndAbsentWithoutContent) {
    MessageBubble empty(QStringLiteral("assistant"), QStringLiteral("回复"));
    empty.restore_thinking(QString(), {});
    EXPECT_TRUE(toggle_of(empty)->isHidden());
    EXPECT_FALSE(empty.has_thinking());

    MessageBubble lines_only(QStringLiteral("assistant"), QStringLiteral("回复"));
    lines_only.restore_thinking(QString(), {QStringLiteral("正在规划")});
    EXPECT_FALSE(toggle_of(lines_only)->isHidden());
    EXPECT_TRUE(label_of(lines_only, "thinking-body")->isHidden());
    EXPECT_EQ(toggle_of(lines_only)->text(), QStringLiteral("▸ 🌐 联网检索过程"));
}

// A render clock that advances `cost` ms per reading, so every render
// appears to take that long.
struct FakeRenderClock {
    double now = 0.0;
    double cost = 0.0;
    bool started = false;
    double operator()() {
        started = !started;
        if (!started)
            now += cost;
        return now;
    }
};

TEST(MessageBubble, CostlyRendersAreCoalescedWhileStreaming) {
    const struct {
        double cost;
        std::optional<int> delay;
    } cases[] = {{10.0, 50}, {40.0, 160}, {100.0, 250}, {8.0, std::nullopt}};
    for (const auto& c : cases) {
        MessageBubble bubble(QStringLiteral("assistant"));
        auto clock = std::make_shared<FakeRenderClock>();
        clock->cost = c.cost;
        bubble.set_render_clock([clock] { return (*clock)(); });
        bubble.set_state(QStringLiteral("streaming"));
        // The first render always happens at once and is measured.
        bubble.set_content(QStringLiteral("**一**"));
        EXPECT_DOUBLE_EQ(bubble.last_render_cost_ms(), c.cost);
        EXPECT_FALSE(bubble.pending_render_delay_ms());

        bubble.set_content(QStringLiteral("**一二**"));
        EXPECT_EQ(bubble.pending_render_delay_ms(), c.delay) << c.cost;
        if (!c.delay)
            continue;
        // The state setter with the same state neither flushes nor repolishes.
        bubble.set_state(QStringLiteral("streaming"));
        EXPECT_EQ(bubble.pending_render_delay_ms(), c.delay);
        // The text current when the render runs is the one shown.
        bubble.set_content(QStringLiteral("**一二三**"));
        bubble.set_state(QStringLiteral("normal"));
        EXPECT_FALSE(bubble.pending_render_delay_ms());
        EXPECT_TRUE(label_of(bubble, "bubble-body")->text().contains(QStringLiteral("一二三")));
    }
}

TEST(MessageBubble, PlainTextShowsLiterallyAndCopiesTheRawText) {
    MessageBubble user(QStringLiteral("user"), QStringLiteral("<b>粗</b> **星**"));
    EXPECT_EQ(label_of(user, "bubble-body")->textFormat(), Qt::PlainText);
    EXPECT_EQ(label_of(user, "bubble-body")->text(), QStringLiteral("<b>粗</b> **星**"));

    MessageBubble reply(QStringLiteral("assistant"));
    reply.set_content(QStringLiteral("**加粗**"));
    EXPECT_EQ(label_of(reply, "bubble-body")->textFormat(), Qt::RichText);
    reply.findChild<QToolButton*>(QStringLiteral("message-copy-button"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("**加粗**"));

    reply.set_content(QStringLiteral("请求失败：<i>HTTP 500</i>"), false);
    reply.set_state(QStringLiteral("error"));
    EXPECT_EQ(label_of(reply, "bubble-body")->textFormat(), Qt::PlainText);
    EXPECT_EQ(label_of(reply, "bubble-body")->text(), QStringLiteral("请求失败：<i>HTTP 500</i>"));
    reply.findChild<QToolButton*>(QStringLiteral("message-copy-button"))->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("请求失败：<i>HTTP 500</i>"));
}

TEST(MessageBubble, StatusRowAndToolsFollowTheState) {
    MessageBubble bubble(QStringLiteral("assistant"));
    bubble.show();
    auto* status = label_of(bubble, "bubble-status");
    auto* retry = bubble.findChild<QPushButton*>(QStringLiteral("retry-button"));
    auto* row = bubble.findChild<QFrame*>(QStringLiteral("error-actions"));
    auto* tools = bubble.findChild<QFrame*>(QStringLiteral("message-tools"));
    const struct {
        const char* state;
        const char* status;
        bool retry;
        bool row;
        bool tools;
    } cases[] = {
        {"streaming", "正在生成…", false, true, false},
        {"error", "本次回复未保存", true, true, false},
        {"stopped", "已停止生成", false, true, true},
        {"normal", "已停止生成", false, false, true},
    };
    for (const auto& c : cases) {
        bubble.set_state(QString::fromLatin1(c.state));
        EXPECT_EQ(bubble.property("state").toString(), QString::fromLatin1(c.state));
        EXPECT_EQ(status->text(), QString::fromUtf8(c.status)) << c.state;
        EXPECT_EQ(retry->isVisible(), c.retry) << c.state;
        EXPECT_EQ(row->isVisible(), c.row) << c.state;
        EXPECT_EQ(tools->isVisible(), c.tools) << c.state;
    }
    int retries = 0;
    QObject::connect(&bubble, &MessageBubble::retry_requested, [&] { ++retries; });
    bubble.set_state(QStringLiteral("error"));
    retry->click();
    EXPECT_EQ(retries, 1);
}

class RecordingOpener final : public pet::menu::ExternalOpener {
  public:
    std::vector<QUrl> opened;
    bool open_url(const QUrl& url) override {
        opened.push_back(url);
        return true;
    }
    bool start_detached(const QString&, const QStringList&) override { return false; }
};

TEST(MessageBubble, LinksOpenOnlyForWebAndMailAddresses) {
    RecordingOpener opener;
    pet::menu::ScopedExternalOpener scoped(opener);
    MessageBubble reply(QStringLiteral("assistant"), QStringLiteral("[x](https://example.com)"));
    auto* body = label_of(reply, "bubble-body");
    emit body->linkActivated(QStringLiteral("https://example.com"));
    emit body->linkActivated(QStringLiteral("mailto:a@example.com"));
    emit body->linkActivated(QStringLiteral("file:///etc/passwd"));
    emit body->linkActivated(QStringLiteral("javascript:alert(1)"));
    ASSERT_EQ(opener.opened.size(), 2u);
    EXPECT_EQ(opener.opened[0], QUrl(QStringLiteral("https://example.com")));
    EXPECT_EQ(opener.opened[1], QUrl(QStringLiteral("mailto:a@example.com")));

    emit body->linkHovered(QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(body->toolTip(), QStringLiteral("file:///etc/passwd"));
    emit body->linkHovered(QStringLiteral("https://example.com"));
    EXPECT_TRUE(body->toolTip().isEmpty());
}

TEST(MessageBubble, RendersFoldedAndOpenPanelsForReview) {
    for (const bool open : {false, true}) {
        MessageBubble reply(QStringLiteral("assistant"), QString(), QStringLiteral("mika"));
        reply.setStyleSheet(QStringLiteral("#message-surface { background: white; }"));
        reply.restore_thinking(
            QStringLiteral("用户想知道明天的天气，先查一下再回答。"),
            {QStringLiteral("🔍 明天 天气"), QStringLiteral("📄 weather.example.com")});
        reply.set_content(QStringLiteral("明天**晴**，最高 25℃。\n\n- 早晚温差大\n- 记得带外套"));
        if (open)
            toggle_of(reply)->click();
        reply.resize(480, reply.heightForWidth(480) > 0 ? reply.heightForWidth(480) : 220);
        reply.adjustSize();
        reply.resize(480, reply.sizeHint().height());
        const QImage shot = reply.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        const std::string name =
            open ? "message_bubble_thinking_open.png" : "message_bubble_thinking_folded.png";
        EXPECT_TRUE(shot.save(QString::fromStdString(pet::testing::artifact_path(name).string())));
    }
}

}  // namespace
