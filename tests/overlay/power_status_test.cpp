#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "pet/overlay/power_status.h"

namespace pet::overlay {
namespace {

namespace fs = std::filesystem;

// One supply folder per entry: name → attribute files.
using Supplies = std::map<std::string, std::map<std::string, std::string>>;

fs::path write_supplies(const QTemporaryDir& dir, const Supplies& supplies) {
    const fs::path root = fs::path(dir.path().toStdString()) / "power_supply";
    fs::create_directories(root);
    for (const auto& [name, attributes] : supplies) {
        fs::create_directories(root / name);
        for (const auto& [key, value] : attributes) {
            std::ofstream(root / name / key) << value << "\n";
        }
    }
    return root;
}

TEST(PowerStatusTest, OnlyADischargingBatteryWithoutMainsMeansBattery) {
    struct Case {
        const char* what;
        Supplies supplies;
        bool on_ac;
    };
    const Case cases[] = {
        {"desktop without supplies", {}, true},
        {"laptop unplugged",
         {{"AC", {{"type", "Mains"}, {"online", "0"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         false},
        {"laptop plugged in",
         {{"AC", {{"type", "Mains"}, {"online", "1"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         true},
        {"USB-C charger",
         {{"ucsi", {{"type", "USB"}, {"online", "1"}}},
          {"BAT0", {{"type", "Battery"}, {"status", "Discharging"}}}},
         true},
        {"battery full, no adapter node",
         {{"BAT0", {{"type", "Battery"}, {"status", "Full"}}}},
         true},
        {"battery without status file", {{"BAT0", {{"type", "Battery"}}}}, true},
        {"mouse battery only discharging",
         {{"hidpp_battery_0", {{"type", "Battery"}, {"status", "Discharging"}}},
          {"AC", {{"type", "Mains"}, {"online", "1"}}}},
         true},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        EXPECT_EQ(read_power_status(write_supplies(dir, c.supplies)), c.on_ac) << c.what;
    }
}

TEST(PowerStatusTest, AMissingRootCountsAsMains) {
    QTemporaryDir dir;
    EXPECT_TRUE(read_power_status(fs::path(dir.path().toStdString()) / "absent"));
}

}  // namespace
}  // namespace pet::overlay
