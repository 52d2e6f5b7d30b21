// Folding writers' states and the bounded per-writer bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pet/agent_link/link_dialogue.h"
#include "pet/agent_link/writer_book.h"
#include "pet/agent_link/writer_state_fold.h"

namespace pet::agent_link {
namespace {

TEST(WriterStateFold, HighestPriorityThenLatestWins) {
    struct Case {
        std::vector<WriterStateEntry> entries;
        std::string folded;
    };
    const Case cases[] = {
        {{}, ""},
        {{{"", 5}}, ""},
        {{{"idle", 9}, {"working", 1}}, "working"},
        {{{"error", 1}, {"attention", 2}}, "attention"},
        {{{"attention", 2}, {"error", 1}}, "attention"},
        {{{"success", 9}, {"sleeping", 1}}, "sleeping"},
        {{{"success", 3}}, "success"},
        // Equal keys: the earlier entry.
        {{{"thinking", 4}, {"working", 4}}, "thinking"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folded);
        EXPECT_EQ(fold_writer_states(c.entries), c.folded);
    }
}

TEST(WriterBook, StaysWithinItsBoundOldestFirst) {
    WriterBook book;
    for (int i = 0; i < 130; ++i) {
        book.set_state("kyv", QString("inst:%1").arg(i), i == 0 ? "working" : "idle");
        book.set_mark(WriterMark::Error, "kyv", QString("inst:%1").arg(i), true);
    }
    EXPECT_EQ(book.state_count(), WriterBook::OWNER_RAW_MAX);
    EXPECT_FALSE(book.state_of("kyv", "inst:0"));
    EXPECT_FALSE(book.has_mark(WriterMark::Error, "kyv", "inst:1"));
    EXPECT_TRUE(book.has_mark(WriterMark::Error, "kyv", "inst:2"));
    EXPECT_EQ(book.folded("kyv"), "idle");
    // Writing an existing writer again keeps its place in the order.
    EXPECT_EQ(book.set_state("kyv", "inst:2", "thinking"), std::optional<QString>("idle"));
    book.set_state("kyv", "inst:130", "idle");
    EXPECT_FALSE(book.state_of("kyv", "inst:2"));
    EXPECT_EQ(book.set_state("kyv", "inst:5", "thinking"), std::optional<QString>("idle"));
    EXPECT_EQ(book.folded("kyv"), "thinking");
    EXPECT_TRUE(book.other_writer_busy("kyv", "inst:9"));
    EXPECT_FALSE(book.other_writer_busy("kyv", "inst:5"));
}

TEST(SessionMetaCache, ReadableSessionNames) {
    SessionMetaCache cache;
    cache.remember(
        json::Json{{"sessionId", "s1"}, {"projectName", "pet"}, {"sessionName", "修复"}});
    cache.remember(json::Json{{"sessionId", "s2"}, {"agentName", "Builder"}});
    EXPECT_EQ(cache.display_name("s1"), "pet · 修复");
    EXPECT_EQ(cache.display_name("s2"), "Builder");
    EXPECT_EQ(cache.display_name("abcdefghij"), "KYV · abcdefgh");
    for (int i = 0; i < 256; ++i) {
        cache.remember(json::Json{{"sessionId", "x" + std::to_string(i)}, {"sessionName", "n"}});
    }
    EXPECT_EQ(cache.session_name("s1"), "");
    EXPECT_EQ(cache.session_name("x0"), "n");
}

}  // namespace
}  // namespace pet::agent_link
