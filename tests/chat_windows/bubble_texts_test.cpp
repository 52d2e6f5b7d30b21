#include "pet/chat_windows/bubble_texts.h"

#include <optional>

#include <gtest/gtest.h>

namespace {

using namespace pet::chat_windows::modern;

struct SummaryCase {
    bool done;
    bool expanded;
    const char* reasoning;
    QStringList activity;
    const char* expected;
};

TEST(ThinkingSummary, LabelFollowsProgressReasoningAndWebLines) {
    const QStringList web = {QStringLiteral("正在规划"), QStringLiteral("📄 读取 example.com")};
    const QStringList plain = {QStringLiteral("正在规划检索")};
    const SummaryCase cases[] = {
        {false, true, "想一想", {}, "▾ 💭 深度思考中…（3 字）"},
        {false, true, "", plain, "▾ 🌐 联网检索中…"},
        {true, false, "想一想", web, "▸ 💭 已联网搜索并深度思考（3 字）"},
        {true, false, "想一想", plain, "▸ 💭 已深度思考（3 字）"},
        {true, false, "", {QStringLiteral("🔍 天气")}, "▸ 🔍 已联网搜索"},
        {true, false, "", plain, "▸ 🌐 联网检索过程"},
        // The count is of the text as received, whitespace and all, in
        // characters rather than UTF-16 units.
        {true, true, "  a😀\n", {}, "▾ 💭 已深度思考（5 字）"},
    };
    for (const SummaryCase& c : cases) {
        EXPECT_EQ(thinking_summary(c.done, c.expanded, QString::fromUtf8(c.reasoning), c.activity),
                  QString::fromUtf8(c.expected))
            << c.expected;
    }
}

TEST(ThinkingSummary, BodyShowsLinesThenTrimmedReasoning) {
    EXPECT_EQ(thinking_body_text(QStringLiteral("\n 想法 \n"),
                                 {QStringLiteral("🔍 a"), QStringLiteral("📄 b")}),
              QStringLiteral("🔍 a\n📄 b\n\n想法"));
    EXPECT_EQ(thinking_body_text(QStringLiteral("  "), {QStringLiteral("🔍 a")}),
              QStringLiteral("🔍 a"));
    EXPECT_EQ(thinking_body_text(QStringLiteral("想法"), {}), QStringLiteral("想法"));
}

TEST(RenderThrottle, DelayIsFourTimesTheCostWithinBounds) {
    const struct {
        double cost;
        std::optional<int> delay;
    } cases[] = {{0.0, std::nullopt}, {8.0, std::nullopt}, {8.01, 50},  {10.0, 50},
                 {40.0, 160},         {40.7, 162},         {100.0, 250}};
    for (const auto& c : cases)
        EXPECT_EQ(deferred_render_delay_ms(c.cost), c.delay) << c.cost;
}

TEST(ReplyLinks, OnlyWebAndMailAddressesOpen) {
    const struct {
        const char* target;
        bool opens;
    } cases[] = {
        {"https://example.com/a", true},
        {"http://example.com", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"mailto:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"vscode://file/home/x", false},
        {"/home/user/notes.txt", false},
        {"http:///no-host", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link_opens(QString::fromUtf8(c.target)), c.opens) << c.target;
}

TEST(AvatarInitial, FirstCharacterUpperCasedOrPetSign) {
    EXPECT_EQ(avatar_initial(QStringLiteral("  mika ")), QStringLiteral("M"));
    EXPECT_EQ(avatar_initial(QStringLiteral("小桃")), QStringLiteral("小"));
    EXPECT_EQ(avatar_initial(QStringLiteral("   ")), QStringLiteral("宠"));
}

}  // namespace
