#include "pet/app/command_line.h"

#include <gtest/gtest.h>

namespace pet::app {
namespace {

Arguments args(std::initializer_list<const char*> rest) {
    Arguments out{"kyv-pet"};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST(CommandLine, FirstKindInFixedOrderDecidesWhereverItStands) {
    EXPECT_EQ(route_process_kind(args({})), ProcessKind::Pet);
    EXPECT_EQ(route_process_kind(args({"--slot", "3"})), ProcessKind::Pet);
    EXPECT_EQ(route_process_kind(args({"--ocr-worker", "--settings"})), ProcessKind::Settings);
    EXPECT_EQ(route_process_kind(args({"--ocr-worker"})), ProcessKind::OcrWorker);
    EXPECT_EQ(route_process_kind(args({"--ocr-worker", "--settings", "--uninstall-cleanup"})),
              ProcessKind::UninstallCleanup);
    // The program's own path is not an option, whatever it is called.
    EXPECT_EQ(route_process_kind({"--settings"}), ProcessKind::Pet);
    EXPECT_EQ(route_process_kind({}), ProcessKind::Pet);
}

TEST(CommandLine, SlotOption) {
    const std::string range = "无效的 --slot 参数 (必须在 0~128 范围内): ";
    const std::string invalid = "无效的 --slot 参数: ";
    struct Case {
        Arguments arguments;
        std::optional<int> slot;
        std::string error;
    };
    const Case cases[] = {
        {args({}), 0, ""},
        {args({"--slot", "0"}), 0, ""},
        {args({"--slot", "128"}), 128, ""},
        {args({"--slot", " 7 "}), 7, ""},
        {args({"--slot", "5", "--slot", "x"}), 5, ""},
        {args({"--slot"}), std::nullopt, "缺少 --slot 参数值"},
        {args({"--slot", "129"}), std::nullopt, range + "129"},
        {args({"--slot", "-1"}), std::nullopt, range + "-1"},
        {args({"--slot", "99999999999999999999"}), std::nullopt, range + "99999999999999999999"},
        {args({"--slot", "x"}), std::nullopt, invalid + "x"},
        {args({"--slot", ""}), std::nullopt, invalid},
        {args({"--slot", "3.0"}), std::nullopt, invalid + "3.0"},
        {args({"--slot", "+3"}), std::nullopt, invalid + "+3"},
        {args({"--slot", "007"}), std::nullopt, invalid + "007"},
    };
    for (const auto& c : cases) {
        const auto check = check_slot_option(c.arguments);
        SCOPED_TRACE(c.arguments.size() > 2 ? c.arguments[2] : "(none)");
        EXPECT_EQ(check.value, c.slot);
        EXPECT_EQ(check.error, c.error);
    }
}

TEST(CommandLine, InstanceOptionTakesOnlyTheMainOrACanonicalSlotIdentity) {
    const std::pair<Arguments, std::string> accepted[] = {
        {args({"--settings"}), ""},
        {args({"--settings", "--instance"}), ""},
        {args({"--settings", "--instance", "  "}), ""},
        {args({"--settings", "--instance", "slot-0"}), "slot-0"},
        {args({"--settings", "--instance", " slot-3 "}), "slot-3"},
        {args({"--settings", "--instance", "slot-128"}), "slot-128"},
    };
    for (const auto& [arguments, identity] : accepted) {
        const auto check = check_instance_option(arguments);
        EXPECT_EQ(check.value, identity) << arguments.back();
        EXPECT_EQ(check.error, "");
    }
    for (const char* bad : {"../x", "slot-129", "slot-03", "SLOT-3", "slot-", "slot--1", "main",
                            "slot-3/../x", "config"}) {
        const auto check = check_instance_option(args({"--settings", "--instance", bad}));
        EXPECT_FALSE(check.ok()) << bad;
        EXPECT_NE(check.error.find(bad), std::string::npos) << check.error;
    }
}

TEST(CommandLine, SettingsPageIsStrippedAndEmptyWhenMissing) {
    EXPECT_EQ(settings_page_option(args({"--settings", "--settings-page", " 对话 "})), "对话");
    EXPECT_EQ(settings_page_option(args({"--settings", "--settings-page"})), "");
    EXPECT_EQ(settings_page_option(args({"--settings"})), "");
}

}  // namespace
}  // namespace pet::app
