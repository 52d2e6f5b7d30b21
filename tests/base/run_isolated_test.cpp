#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/run_isolated.h"
#include "tests/support/captured_log.h"

namespace pet {
namespace {

using testing::CapturedLog;

// What a step throws decides the line; nothing it throws escapes, and a
// sequence of steps goes on past a broken one.
TEST(RunIsolated, AnyThrowCostsOnlyItsStep) {
    struct Case {
        const char* name;
        std::function<void()> step;
        bool returned;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"returns", [] {}, true, {}},
        {"std::exception",
         [] { throw std::runtime_error("磁盘已满"); },
         false,
         {"保存失败: 磁盘已满"}},
        {"not an exception", [] { throw 7; }, false, {"保存失败"}},
        {"empty step", {}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        bool next_ran = false;
        EXPECT_EQ(run_isolated("保存失败", c.step), c.returned);
        run_isolated("下一步失败", [&] { next_ran = true; });
        EXPECT_TRUE(next_ran);
        std::vector<std::string> lines;
        for (const auto& line : log.lines()) {
            EXPECT_EQ(line.level, log::Level::Error);
            lines.push_back(line.text);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(RunIsolated, AReportThatThrowsIsSwallowedToo) {
    std::string seen = "unset";
    EXPECT_FALSE(run_isolated([] { throw 1; },
                              [&](const std::string& what) {
                                  seen = what;
                                  throw std::logic_error("report broke");
                              }));
    EXPECT_EQ(seen, "");
}

}  // namespace
}  // namespace pet
