#include <gtest/gtest.h>

#include "pet/base/scan_budget.h"

namespace {

using pet::ScanBudget;

TEST(ScanBudget, FilesStopAtTheLimitAndFoldersOnlyAskWhetherTimeIsLeft) {
    double now = 0.0;
    ScanBudget budget(2, 10.0, [&] { return now; });
    EXPECT_TRUE(budget.account_dir());
    EXPECT_TRUE(budget.account_dir()) << "a folder counts no file";
    EXPECT_TRUE(budget.account());
    EXPECT_TRUE(budget.account());
    EXPECT_FALSE(budget.truncated());
    EXPECT_FALSE(budget.account());
    EXPECT_TRUE(budget.truncated());
    EXPECT_EQ(budget.scanned(), 2);
    EXPECT_FALSE(budget.account_dir()) << "an exhausted budget enters no folder";
}

TEST(ScanBudget, TheDeadlineIsReadAtEveryStepAndStaysSpent) {
    double now = 100.0;
    ScanBudget budget(20000, 2.0, [&] { return now; });
    now = 102.0;
    EXPECT_TRUE(budget.account()) << "the deadline itself is still inside";
    now = 102.5;
    EXPECT_FALSE(budget.account_dir());
    EXPECT_TRUE(budget.truncated());
    now = 0.0;
    EXPECT_FALSE(budget.account()) << "a spent budget never comes back";
    EXPECT_EQ(budget.scanned(), 1);
}

TEST(ScanBudget, NegativeLimitsRefuseAtOnce) {
    double now = 0.0;
    ScanBudget no_files(-5, 10.0, [&] { return now; });
    EXPECT_FALSE(no_files.account());
    ScanBudget no_time(10, -1.0, [&] { return now; });
    EXPECT_TRUE(no_time.account()) << "no time left, but the clock has not moved";
    now = 0.001;
    EXPECT_FALSE(no_time.account());
}

}  // namespace
