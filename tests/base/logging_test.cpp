#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pet/base/log_message_bound.h"
#include "pet/base/logging.h"

namespace {

TEST(Logging, ThresholdFiltersBeforeTheSink) {
    std::vector<std::string> lines;
    auto previous = pet::log::set_sink([&](pet::log::Level level, std::string_view message) {
        lines.push_back(std::string(pet::log::level_name(level)) + " " + std::string(message));
    });
    pet::log::debug("细节");
    pet::log::info("启动");
    pet::log::warning("警告");
    pet::log::set_sink(previous);
    EXPECT_EQ(lines, (std::vector<std::string>{"INFO 启动", "WARNING 警告"}));
}

TEST(Logging, LongMessagesAreShortenedAtACharacterBoundary) {
    std::vector<std::string> lines;
    auto previous = pet::log::set_sink(
        [&](pet::log::Level, std::string_view message) { lines.emplace_back(message); });
    // Three-byte characters after an odd ASCII lead: the bound falls inside one.
    std::string huge = "x";
    while (huge.size() < 60000) {
        huge += "条目";
    }
    const std::string fits(pet::log::MAX_MESSAGE_BYTES, 'a');
    pet::log::warning(huge);
    pet::log::warning(fits);
    pet::log::set_sink(previous);

    ASSERT_EQ(lines.size(), 2u);
    const std::string& shortened = lines[0];
    EXPECT_LT(shortened.size(), pet::log::MAX_MESSAGE_BYTES + 100);
    const std::string tail =
        "…（消息过长，共 " + std::to_string(huge.size()) + " 字节，其余已略去）";
    ASSERT_GT(shortened.size(), tail.size());
    EXPECT_EQ(shortened.substr(shortened.size() - tail.size()), tail);
    const std::string kept = shortened.substr(0, shortened.size() - tail.size());
    EXPECT_EQ(huge.rfind(kept, 0), 0u);
    EXPECT_EQ((kept.size() - 1) % 3, 0u) << "cut inside a character";
    EXPECT_EQ(lines[1], fits);
}

}  // namespace
