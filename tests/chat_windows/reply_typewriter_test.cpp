#include "pet/chat_windows/reply_typewriter.h"

#include <gtest/gtest.h>

namespace {

using pet::chat_windows::modern::ReplyTypewriter;
using pet::chat_windows::modern::typewriter_step;
using Finish = ReplyTypewriter::Finish;

TEST(Typewriter, StepGrowsWithTheBacklog) {
    const struct {
        qsizetype pending;
        int step;
    } cases[] = {{1, 1}, {40, 1}, {41, 2}, {80, 2}, {81, 3}, {360, 9}, {361, 10}, {100000, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(typewriter_step(c.pending), c.step) << c.pending;
}

TEST(Typewriter, TicksMoveCharactersNeverHalfASurrogatePair) {
    ReplyTypewriter typewriter;
    EXPECT_FALSE(typewriter.tick());
    // 41 emoji: 82 UTF-16 units but 41 characters, so two per tick.
    QString emoji;
    for (int i = 0; i < 41; ++i)
        emoji += QStringLiteral("😀");
    typewriter.add_delta(emoji);
    ASSERT_TRUE(typewriter.tick());
    EXPECT_EQ(typewriter.displayed(), QStringLiteral("😀😀"));
    EXPECT_EQ(typewriter.pending().size(), 78);
}

// The final text decides: a typed stream that differs is cut back to the
// common prefix and the rest is typed; one that equals completes at once.
TEST(Typewriter, FinalTextAgainstWhatWasTyped) {
    const struct {
        const char* streamed;
        int ticks;
        const char* final_text;
        Finish outcome;
        const char* displayed_after_finish;
        const char* pending_after_finish;
    } cases[] = {
        {"Hello", 5, "Hello", Finish::complete, "Hello", ""},
        {"Hello", 3, "Hello", Finish::draining, "Hel", "lo"},
        {"Hello wor", 9, "Hello World!", Finish::draining, "Hello ", "World!"},
        {"abc", 3, "xyz", Finish::draining, "", "xyz"},
        {"", 0, "reply", Finish::draining, "", "reply"},
        {"Hello", 5, "Hello there", Finish::draining, "Hello", " there"},
        {"text", 2, "  \n", Finish::empty, "te", ""},
    };
    for (const auto& c : cases) {
        ReplyTypewriter typewriter;
        typewriter.add_delta(QString::fromUtf8(c.streamed));
        for (int i = 0; i < c.ticks; ++i)
            typewriter.tick();
        EXPECT_EQ(typewriter.finish(QString::fromUtf8(c.final_text)), c.outcome) << c.final_text;
        EXPECT_EQ(typewriter.displayed(), QString::fromUtf8(c.displayed_after_finish));
        EXPECT_EQ(typewriter.pending(), QString::fromUtf8(c.pending_after_finish));
        while (typewriter.tick()) {
        }
        if (c.outcome == Finish::empty) {
            EXPECT_FALSE(typewriter.take_final().has_value());
            continue;
        }
        EXPECT_EQ(typewriter.displayed(), QString::fromUtf8(c.final_text));
        EXPECT_EQ(typewriter.take_final(), QString::fromUtf8(c.final_text));
        EXPECT_FALSE(typewriter.take_final().has_value());
    }
}

TEST(Typewriter, StopKeepsOnlyWhatWasTyped) {
    ReplyTypewriter before_any;
    before_any.stop();
    EXPECT_TRUE(before_any.displayed().isEmpty());

    ReplyTypewriter mid_stream;
    mid_stream.add_delta(QStringLiteral("部分回复"));
    mid_stream.tick();
    mid_stream.tick();
    mid_stream.stop();
    EXPECT_EQ(mid_stream.displayed(), QStringLiteral("部分"));
    EXPECT_TRUE(mid_stream.pending().isEmpty());
    EXPECT_FALSE(mid_stream.tick());

    ReplyTypewriter draining;
    draining.add_delta(QStringLiteral("abc"));
    draining.tick();
    ASSERT_EQ(draining.finish(QStringLiteral("abcdef")), Finish::draining);
    draining.stop();
    EXPECT_FALSE(draining.draining());
    EXPECT_FALSE(draining.take_final().has_value());
    EXPECT_EQ(draining.displayed(), QStringLiteral("a"));
}

}  // namespace
