#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "pet/chat/memory_augment.h"
#include "pet/chat/memory_entry_rules.h"
#include "pet/chat/memory_keywords.h"
#include "pet/chat/memory_recall.h"

namespace {

using pet::json::Json;
using namespace pet::chat;

const QDateTime NOW(QDate(2026, 6, 1), QTime(12, 0), QTimeZone(8 * 3600));

std::string days_ago(double days) {
    return iso_text(NOW.addMSecs(static_cast<qint64>(-days * 86400.0 * 1000.0)));
}

Json entry(const std::string& id, const std::string& text, const std::string& layer = "fact",
           double age_days = 0.0) {
    return Json{{"id", id},
                {"text", text},
                {"source", "auto"},
                {"layer", layer},
                {"created_at", days_ago(age_days)},
                {"updated_at", days_ago(age_days)},
                {"hits", 1}};
}

std::vector<std::string> ids_of(const std::vector<Json>& entries) {
    std::vector<std::string> out;
    for (const Json& item : entries) {
        out.push_back(item.value("id", ""));
    }
    return out;
}

TEST(MemoryKeywords, ExtractsPairsDottedTokensAndSkipsStopWords) {
    struct Case {
        std::string text;
        int limit;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"我不吃辣", 48, {"我不", "不吃", "吃辣"}},
        {"升级到 4.4.0 了吗?", 48, {"升级", "级到", "4.4.0", "4.4", "4.0", "了吗"}},
        {"我 在 家", 48, {"家"}},
        {"Notes.TXT and a X", 48, {"notes.txt", "and"}},
        // Full-width letters, kana and emoji only separate tokens.
        {"ｈｅｌｌｏ テスト🙂东西", 48, {"东西"}},
        // Single ASCII characters are not counted; every other offer is,
        // accepted or not.
        {"a bb bb cc dd", 3, {"bb", "cc"}},
        {"我 家", 1, {}},
        {"咖啡", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(extract_keywords(c.text, c.limit), c.expected);
    }
}

TEST(MemoryKeywords, EntryKeywordsPreferTheStoredCleanedList) {
    EXPECT_EQ(entry_keywords(Json{{"text", "我不吃辣"}, {"keywords", {" Spicy ", "", "spicy", 3}}}),
              (std::vector<std::string>{"spicy", "3"}));
    EXPECT_EQ(entry_keywords(Json{{"text", "我不吃辣"}, {"keywords", Json::array()}}),
              (std::vector<std::string>{"我不", "不吃", "吃辣"}));
}

TEST(MemoryEntryRules, LayersTimesAndWeights) {
    EXPECT_EQ(normalize_layer(" Topic "), "topic");
    EXPECT_EQ(normalize_layer("xyz"), "fact");
    EXPECT_EQ(normalize_layer(Json()), "fact");
    EXPECT_EQ(layer_of(Json{{"text", "x"}}), "fact");

    EXPECT_DOUBLE_EQ(decay(entry("a", "x", "fact", 14.0), NOW), 0.5);
    EXPECT_DOUBLE_EQ(decay(entry("a", "x", "fact", 28.0), NOW), 0.25);
    EXPECT_DOUBLE_EQ(decay(entry("a", "x", "fact", -3.0), NOW), 1.0);
    EXPECT_LT(decay(Json{{"text", "x"}, {"updated_at", "yesterday"}}, NOW), 1e-300);

    Json manual_lesson = entry("a", "x", "lesson");
    manual_lesson["source"] = " Manual";
    EXPECT_DOUBLE_EQ(importance(manual_lesson), 1.2 * 1.3);
    EXPECT_DOUBLE_EQ(importance(entry("a", "x")), 1.0);

    // A time without an offset is local; one with an offset is exact.
    EXPECT_EQ(parse_iso_seconds("2026-06-01T12:00:00+08:00"), NOW.toSecsSinceEpoch());
    EXPECT_DOUBLE_EQ(*parse_iso_seconds("1970-01-01T00:00:01.250000+00:00"), 1.25);
    EXPECT_EQ(parse_iso_seconds("2026-06-01T12:00:00"),
              QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::LocalTime).toSecsSinceEpoch());
    EXPECT_FALSE(parse_iso_seconds("2026-13-01"));
    EXPECT_EQ(iso_text(NOW), "2026-06-01T12:00:00+08:00");
    EXPECT_EQ(iso_text(NOW.addMSecs(5)), "2026-06-01T12:00:00.005000+08:00");
}

TEST(MemoryEntryRules, TopicsAreArchivedAfterFourteenQuietDays) {
    std::vector<Json> entries = {entry("t1", "a", "topic", 14.0), entry("t2", "b", "topic", 13.9),
                                 entry("f1", "c", "fact", 30.0)};
    EXPECT_TRUE(is_archived(entries[0], NOW));
    EXPECT_FALSE(is_archived(entries[1], NOW));
    EXPECT_FALSE(is_archived(entries[2], NOW));
    // A recent hit keeps an old topic alive; a topic with no time at all
    // is never stale.
    Json hit = entries[0];
    hit["last_hit_at"] = days_ago(1.0);
    EXPECT_FALSE(is_archived(hit, NOW));
    EXPECT_FALSE(is_archived(Json{{"layer", "topic"}, {"text", "x"}}, NOW));

    EXPECT_TRUE(archive_stale_topics(entries, NOW));
    EXPECT_EQ(entries[0].value("archived", false), true);
    EXPECT_FALSE(entries[1].contains("archived"));
    EXPECT_FALSE(entries[2].contains("archived"));
    EXPECT_FALSE(archive_stale_topics(entries, NOW));
}

TEST(MemoryEntryRules, EntryKeysTellEntriesWithoutIdApart) {
    EXPECT_EQ(entry_key(Json{{"id", " abc "}, {"text", "x"}}), "abc");
    EXPECT_EQ(entry_key(Json{{"text", ""}}), "text:da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_NE(entry_key(Json{{"text", "我不吃辣"}}), entry_key(Json{{"text", "我不吃香菜"}}));
}

std::vector<RankedEntry> ranked_with_scores(const std::vector<double>& scores) {
    std::vector<RankedEntry> out;
    for (std::size_t i = 0; i < scores.size(); ++i) {
        out.push_back({scores[i], entry("e" + std::to_string(i + 1), "x")});
    }
    return out;
}

TEST(MemoryRecallSelection, CutoffAndSeenRule) {
    struct Case {
        const char* name;
        std::vector<double> scores;
        std::set<std::string> seen;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        // Cutoff 10 x 0.25 = 2.5: 2.6 stays, 2.4 goes.
        {"cutoff", {10, 6, 2.6, 2.4}, {}, {"e1", "e2", "e3"}},
        {"best two stay when seen", {10, 9, 8, 7}, {"e1", "e2", "e3"}, {"e1", "e2", "e4"}},
        {"no fresh third", {10, 9, 8, 1}, {"e1", "e2", "e3"}, {"e1", "e2"}},
        {"seen third skipped past cutoff", {10, 9, 8, 2}, {"e3"}, {"e1", "e2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Json> selected;
        for (const RankedEntry& item : select_recalled(ranked_with_scores(c.scores), c.seen, 3)) {
            selected.push_back(item.entry);
        }
        EXPECT_EQ(ids_of(selected), c.expected);
    }
}

TEST(MemoryRecall, VersionsMatchByTheirDottedPairsOnly) {
    const std::vector<Json> entries = {entry("v", "升级到 4.4.0 了")};
    EXPECT_EQ(rank_entries(entries, "4.4 好用吗", NOW).size(), 1u);
    EXPECT_TRUE(rank_entries(entries, "版本 4 呢", NOW).empty());
    // A single shared CJK character never recalls anything.
    const std::vector<Json> home = {
        Json{{"id", "h"}, {"text", "家 北京"}, {"updated_at", days_ago(0)}}};
    EXPECT_TRUE(recall(home, "家", {}, NOW).entries.empty());
    EXPECT_EQ(recall(home, "北京 家", {}, NOW).entries.size(), 1u);
}

TEST(MemoryRecall, LeavesOutUserEntriesArchivedTopicsAndTheFirstTurn) {
    const std::vector<Json> entries = {entry("u", "coffee every morning", "user"),
                                       entry("t", "coffee shop plans", "topic", 20.0),
                                       entry("f", "coffee beans at home")};
    const RecallResult result = recall(entries, "coffee", {"old"}, NOW);
    EXPECT_EQ(ids_of(result.entries), (std::vector<std::string>{"f"}));
    EXPECT_EQ(result.text, std::string(RECALL_HEADER) + "\n- coffee beans at home");
    EXPECT_EQ(result.seen, (std::set<std::string>{"old", "f"}));

    const RecallResult first = recall(entries, "coffee", {"old"}, NOW, 1);
    EXPECT_TRUE(first.entries.empty());
    EXPECT_TRUE(first.text.empty());
    EXPECT_EQ(first.seen, (std::set<std::string>{"old"}));
}

TEST(MemoryRecall, StatisticsCountUserEntries) {
    // Counting the user entries, "coffee" is commoner than "tea", so the
    // older tea entry outranks the coffee entry; over the two candidates
    // alone both words would weigh the same and the newer entry would win.
    const std::vector<Json> entries = {
        entry("u1", "coffee tea", "user"), entry("u2", "coffee cake", "user"),
        entry("c", "coffee", "fact", 0.0), entry("t", "tea", "fact", 1.0)};
    const RecallResult result = recall(entries, "coffee tea", {}, NOW);
    EXPECT_EQ(ids_of(result.entries), (std::vector<std::string>{"t", "c"}));
    const CorpusStats stats = corpus_stats(entries);
    EXPECT_NEAR(stats.idf.at("coffee"), std::log(1.0 + 1.5 / 3.5), 1e-12);
    EXPECT_DOUBLE_EQ(stats.average_length, 6.0 / 4.0);
}

TEST(MemoryRecall, RenderingStopsAtTheFirstEntryThatDoesNotFit) {
    const std::vector<Json> entries = {Json{{"text", "  短的  "}}, Json{{"text", " "}},
                                       Json{{"text", std::string(200, 'x')}},
                                       Json{{"text", "也短"}}};
    const std::string header = "头";
    std::vector<Json> rendered;
    EXPECT_EQ(render_section(header, entries, 100, &rendered), "头\n- 短的");
    EXPECT_EQ(rendered.size(), 1u);
    EXPECT_EQ(render_section(header, {Json{{"text", "长长长"}}}, 6), "");
    EXPECT_EQ(render_section(header, {Json{{"text", "长长长"}}}, 7), "头\n- 长长长");
}

TEST(MemoryRecall, UserSnapshotOrdersByWeight) {
    Json manual = entry("m", "我不吃辣", "user", 1.0);
    manual["source"] = "manual";
    const std::vector<Json> entries = {entry("a", "我喜欢猫", "user", 0.0), manual,
                                       entry("f", "不是偏好")};
    EXPECT_EQ(render_user_snapshot(entries, NOW),
              std::string(USER_SNAPSHOT_HEADER) + "\n- 我不吃辣\n- 我喜欢猫");
    EXPECT_EQ(render_user_snapshot({entry("f", "不是偏好")}, NOW), "");
}

std::vector<ChatMessage> conversation(const std::string& first_id) {
    ChatMessage first;
    first.role = "user";
    first.message_id = first_id;
    return {first};
}

TEST(MemoryAugment, SeenEntriesGiveWayFromTheThirdPlaceOverTurns) {
    const std::string memory = "/memory/augment-seen.json";
    const std::vector<Json> entries = {entry("a1", "coffee alpha"), entry("a2", "coffee beta"),
                                       entry("a3", "coffee gamma"), entry("a4", "coffee delta")};
    std::vector<std::vector<std::string>> hits;
    const HitCallback record = [&](const std::vector<std::string>& ids) { hits.push_back(ids); };
    const auto history = conversation("conv-1");

    EXPECT_EQ(augment_for_turn(entries, memory, history, "coffee", NOW, record),
              std::string(RECALL_HEADER) + "\n- coffee alpha\n- coffee beta\n- coffee gamma");
    augment_for_turn(entries, memory, history, "coffee", NOW, record);
    augment_for_turn(entries, memory, history, "coffee", NOW, record);
    // A message that recalls nothing still reports, with no ids.
    augment_for_turn(entries, memory, history, "tea", NOW, record);
    EXPECT_EQ(augment_for_turn(entries, memory, history, "   ", NOW, record), "");
    const std::vector<std::vector<std::string>> expected = {
        {"a1", "a2", "a3"}, {"a1", "a2", "a4"}, {"a1", "a2"}, {}};
    EXPECT_EQ(hits, expected);

    // Another conversation of the same memory starts with nothing seen; a
    // new first message forgets every conversation of this memory.
    augment_for_turn(entries, memory, conversation("conv-2"), "coffee", NOW);
    EXPECT_EQ(seen_keys(memory, "conv-2"), (std::set<std::string>{"a1", "a2", "a3"}));
    EXPECT_EQ(augment_for_turn(entries, memory, {}, "coffee", NOW, record), "");
    EXPECT_EQ(hits.size(), 4u);
    EXPECT_TRUE(seen_keys(memory, "conv-1").empty());
    EXPECT_TRUE(seen_keys(memory, "conv-2").empty());
}

TEST(MemoryAugment, HitCallbackFailuresAreSwallowed) {
    const std::vector<Json> entries = {entry("a1", "coffee alpha")};
    const std::string text =
        augment_for_turn(entries, "/memory/augment-throw.json", conversation("c"), "coffee", NOW,
                         [](const std::vector<std::string>&) { throw std::runtime_error("x"); });
    EXPECT_FALSE(text.empty());
}

TEST(MemoryAugment, SeenTableKeepsTheLastStoredPairs) {
    const std::vector<Json> entries = {entry("a1", "coffee alpha")};
    const std::string memory = "/memory/augment-bound.json";
    for (std::size_t i = 0; i <= SEEN_TABLE_SIZE; ++i) {
        augment_for_turn(entries, memory, conversation("c" + std::to_string(i)), "coffee", NOW);
    }
    EXPECT_TRUE(seen_keys(memory, "c0").empty());
    EXPECT_FALSE(seen_keys(memory, "c1").empty());
    EXPECT_FALSE(seen_keys(memory, "c" + std::to_string(SEEN_TABLE_SIZE)).empty());
}

}  // namespace
