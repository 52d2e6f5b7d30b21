#include <string>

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

}  // namespace
}  // namespace pet::media
