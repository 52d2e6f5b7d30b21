#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/byte_budget_lru.h"

namespace pet::media {
namespace {

using Lru = ByteBudgetLru<std::string, int>;

std::string key20(char c) {
    return std::string(20, c);
}

TEST(ByteBudgetLru, BudgetBelowOneBecomesOneAndRefusesSizedEntries) {
    for (long long budget : {0LL, -5LL}) {
        Lru lru(budget);
        EXPECT_EQ(lru.max_bytes(), 1);
        lru.put("a", 1, 10);
        EXPECT_EQ(lru.size(), 0u);
        EXPECT_EQ(lru.total_bytes(), 0);
    }
}

TEST(ByteBudgetLru, EvictsLeastRecentlyUsedWithinBudget) {
    Lru lru(300);  // a 20-character key costs 148: two fit
    lru.put(key20('a'), 1);
    lru.put(key20('b'), 2);
    EXPECT_EQ(lru.total_bytes(), 296);
    ASSERT_EQ(lru.get(key20('a')), 1);  // saves 'a' from the next eviction
    lru.put(key20('c'), 3);
    EXPECT_FALSE(lru.contains(key20('b')));
    EXPECT_EQ(lru.keys(), (std::vector<std::string>{key20('a'), key20('c')}));
    EXPECT_LE(lru.total_bytes(), lru.max_bytes());
}

TEST(ByteBudgetLru, OversizePutRemovesTheOldEntryAndStoresNothing) {
    Lru lru(1000);
    lru.put("small", 1, 100);
    lru.put("other", 2, 100);
    lru.put("small", 3, 5000);
    EXPECT_FALSE(lru.contains("small"));
    EXPECT_TRUE(lru.contains("other"));
    EXPECT_EQ(lru.total_bytes(), 100);
}

TEST(ByteBudgetLru, ReplacingWithSmallerLowersTotalAndRefreshes) {
    Lru lru(1000);
    lru.put("x", 1, 400);
    lru.put("y", 2, 300);
    lru.put("x", 3, 100);
    EXPECT_EQ(lru.total_bytes(), 400);
    EXPECT_EQ(lru.keys(), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(lru.pop("x"), 3);
    EXPECT_EQ(lru.pop("x"), std::nullopt);
    EXPECT_EQ(lru.total_bytes(), 300);
    lru.clear();
    EXPECT_EQ(lru.total_bytes(), 0);
    EXPECT_EQ(lru.size(), 0u);
}

// Soft rule: pins hold against the budget. The callback sees each budget
// eviction, and nothing else.
TEST(ByteBudgetLru, PinsAreNeverEvictedAndTheCallbackSeesEachEviction) {
    std::vector<std::pair<std::string, int>> evicted;
    Lru::Rules rules;
    rules.on_evict = [&evicted](const std::string& key, int&& value) {
        evicted.emplace_back(key, value);
    };
    Lru lru(300, rules);
    lru.pin("a");  // before its first put
    lru.put("a", 1, 100);
    lru.put("b", 2, 100);
    lru.put("c", 3, 100);
    lru.put("d", 4, 100);
    EXPECT_EQ(lru.keys(), (std::vector<std::string>{"a", "c", "d"}));
    lru.pin("c");
    lru.pin("d");
    lru.put("e", 5, 100);  // every older entry is pinned: the new one goes
    EXPECT_EQ(lru.keys(), (std::vector<std::string>{"a", "c", "d"}));

    lru.set_max_bytes(100);
    EXPECT_EQ(lru.total_bytes(), 300);  // nothing before the next put
    lru.put("a", 6, 100);
    EXPECT_EQ(lru.total_bytes(), 300);  // only pinned entries: the budget gives way
    lru.unpin("c");
    lru.put("a", 7, 100);
    EXPECT_EQ(lru.keys(), (std::vector<std::string>{"d", "a"}));
    EXPECT_TRUE(lru.is_pinned("a"));

    lru.pop("d");
    lru.clear();
    const std::vector<std::pair<std::string, int>> expected = {{"b", 2}, {"e", 5}, {"c", 3}};
    EXPECT_EQ(evicted, expected);
}

// Hard rule with protection decided by the value: the protected entries go
// last, least recently used first, and an entry over the whole budget is
// kept while it stands alone.
TEST(ByteBudgetLru, HardBudgetEvictsProtectedEntriesOnlyWhenNothingElseCanGo) {
    std::vector<std::string> evicted;
    Lru::Rules rules;
    rules.min_budget = 0;
    rules.refuse_oversize = false;
    rules.pins_hold = false;
    rules.pinned = [](const std::string&, const int& value) { return value < 0; };
    rules.on_evict = [&evicted](const std::string& key, int&&) { evicted.push_back(key); };
    Lru lru(200, rules);
    lru.put("x", -1, 100);
    lru.put("y", 2, 100);
    lru.put("z", 3, 100);
    lru.put("w", -4, 100);
    EXPECT_EQ(lru.keys(), (std::vector<std::string>{"x", "w"}));
    lru.put("v", -5, 100);
    EXPECT_EQ(lru.keys(), (std::vector<std::string>{"w", "v"}));

    lru.set_max_bytes(-1);
    EXPECT_EQ(lru.max_bytes(), 0);
    lru.put("big", -7, 500);
    EXPECT_EQ(lru.keys(), (std::vector<std::string>{"big"}));
    EXPECT_EQ(lru.total_bytes(), 500);
    EXPECT_EQ(evicted, (std::vector<std::string>{"y", "z", "x", "w", "v"}));
}

}  // namespace
}  // namespace pet::media
