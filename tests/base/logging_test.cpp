#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
