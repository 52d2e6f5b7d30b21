// The watcher's plain rules: whitelist matching, activity classes, the
// memory and session texts, the small gates, bubble durations and the
// change hash.
#include "pet/proactive/proactive_rules.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "pet/proactive/image_dhash.h"

namespace pet::proactive {
namespace {

using json::Json;

TEST(ProactiveRules, WhitelistRules) {
    struct Case {
        std::vector<std::string> rules;
        const char* process;
        const char* title;
        bool expected;
    };
    const Case cases[] = {
        {{"MSEdge.EXE"}, "msedge.exe", "", true},
        {{"msedge"}, "msedge.exe", "", false},
        {{"  firefox*  "}, "firefox-esr", "", true},
        {{"title:*会议*"}, "zoom", "周一 会议 纪要", true},
        {{"title:*会议*"}, "zoom", "", false},
        {{"title:*会议*"}, "会议.exe", "other", false},
        {{"会议*"}, "zoom", "会议室", false},
        {{"title:"}, "zoom", "anything", false},
        {{"*"}, "", "untitled", false},
        {{"code?"}, "code1", "", true},
        {{"code?"}, "code", "", false},
        {{"[ab]ash"}, "bash", "", true},
        {{"[!ab]ash"}, "bash", "", false},
        {{"[!ab]ash"}, "dash", "", true},
        {{"[a-c]at"}, "cat", "", true},
        {{"[oops"}, "[oops", "", true},
        {{"a\\b"}, "a\\b", "", true},
        {{"??"}, "会议", "", true},
        {{"", "   ", "vim"}, "vim", "", true},
        {{}, "vim", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.process) + " / " + c.title + " / " +
                     (c.rules.empty() ? "" : c.rules[0]));
        EXPECT_EQ(match_process_whitelist(c.rules, c.process, c.title), c.expected);
    }
}

TEST(ProactiveRules, ActivityClasses) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"", "  ", "桌面上"},
        {"Code.exe", "", "写代码"},
        {"gnome-terminal", "nvim main.cpp", "在电脑前"},
        {"nvim", "", "写代码"},
        {"firefox.exe", "YouTube - cats", "看视频"},
        {"chrome.exe", "Word 在线", "办公或看文档"},
        {"msedge.exe", "新闻", "上网"},
        {"steam.exe", "", "打游戏"},
        {"explorer.exe", "报告.PDF", "办公或看文档"},
        {"vlc.exe", "sublime text notes", "写代码"},
        {"foo", "bar", "在电脑前"},
    };
    for (const auto& [process, title, expected] : cases) {
        SCOPED_TRACE(std::string(process) + " / " + title);
        EXPECT_EQ(classify_activity(process, title), expected);
    }
}

TEST(ProactiveRules, MemoryContextAndSessionMarker) {
    EXPECT_EQ(build_memory_context(Json{{"activity", " 写代码 "}}, "看视频"),
              "上次看到你在写代码，这次看到你在看视频。");
    EXPECT_FALSE(build_memory_context(Json{{"activity", "看视频"}}, "看视频"));
    EXPECT_FALSE(build_memory_context(Json{{"activity", "  "}}, "看视频"));
    EXPECT_FALSE(build_memory_context(Json{{"process", "code"}}, "看视频"));
    EXPECT_FALSE(build_memory_context(Json::array({"写代码"}), "看视频"));
    EXPECT_FALSE(build_memory_context(std::nullopt, "看视频"));

    EXPECT_EQ(build_sync_marker(" code ", "写代码"), "[主动识屏] 前台进程：code（写代码）");
    EXPECT_EQ(build_sync_marker("", ""), "[主动识屏] 前台进程：未知");
}

TEST(ProactiveRules, GatesAndDurations) {
    EXPECT_FALSE(dwell_satisfied(0.0, 1000.0, 15));
    EXPECT_FALSE(dwell_satisfied(100.0, 144.9, 45));
    EXPECT_TRUE(dwell_satisfied(100.0, 145.0, 45));
    EXPECT_TRUE(idle_satisfied(30.0, 30.0));
    EXPECT_FALSE(idle_satisfied(29.9, 30.0));
    EXPECT_TRUE(should_watch(true, false, false, false));
    EXPECT_FALSE(should_watch(false, false, false, true));
    EXPECT_FALSE(should_watch(true, true, false, true));
    EXPECT_FALSE(should_watch(true, false, true, false));
    EXPECT_TRUE(should_watch(true, false, true, true));

    // Lengths count characters, not bytes.
    EXPECT_EQ(bubble_duration_ms(std::string(10, 'a')), 6000);
    std::string hundred;
    for (int i = 0; i < 100; ++i) {
        hundred += "字";
    }
    EXPECT_EQ(bubble_duration_ms(hundred), 19000);
    EXPECT_EQ(bubble_duration_ms(hundred + hundred), 20000);
}

QImage gradient(int width, int height, bool rightwards) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x) {
        const int v = rightwards ? 255 * x / width : 255 - 255 * x / width;
        for (int y = 0; y < height; ++y) {
            image.setPixel(x, y, qRgb(v, v, v));
        }
    }
    return image;
}

TEST(ImageDhash, BitsFollowTheSampledBrightness) {
    // Brighter on the left: every pixel brighter than its right neighbour.
    EXPECT_EQ(image_dhash(gradient(900, 80, false)), ~std::uint64_t(0));
    EXPECT_EQ(image_dhash(gradient(900, 80, true)), 0u);
    EXPECT_EQ(hamming_distance(image_dhash(gradient(900, 80, false)),
                               image_dhash(gradient(900, 80, true))),
              64);
    EXPECT_EQ(image_dhash(QImage()), 0u);

    // Only the first comparison of the top row: the top bit. Column 0 is
    // sampled at x = floor(0.5 * 18 / 9) = 1, column 1 at x = 3.
    QImage small(18, 8, QImage::Format_ARGB32);
    small.fill(qRgba(0, 0, 0, 255));
    small.setPixel(1, 0, qRgba(255, 255, 255, 255));
    small.setPixel(0, 0, qRgba(0, 0, 0, 255));
    EXPECT_EQ(image_dhash(small), std::uint64_t(1) << 63);
    // Green weighs more than red and blue together.
    small.fill(qRgba(255, 0, 255, 255));
    small.setPixel(1, 0, qRgba(0, 255, 0, 255));
    EXPECT_EQ(image_dhash(small), std::uint64_t(1) << 63);

    // The same picture in another pixel format hashes the same.
    const QImage picture = gradient(1920, 1080, false);
    EXPECT_EQ(image_dhash(picture.convertToFormat(QImage::Format_RGB888)), image_dhash(picture));
}

}  // namespace
}  // namespace pet::proactive
