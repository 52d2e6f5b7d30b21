// The configuration folder's one watch: each kind of file reaches its own
// handler, and any other file reaches none.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "pet/app/config_folder_watch.h"
#include "tests/support/process_events_until.h"
#include "tests/support/slot_test_files.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::put_text;
using pet::testing::replace_text;

using Calls = std::array<int, 3>;  // main config, command queue, slot profile

class ConfigFolderWatchTest : public pet::testing::SlotDirTest {
  protected:
    void SetUp() override {
        SlotDirTest::SetUp();
        watch_ = std::make_unique<ConfigFolderWatch>(dir_);
        for (ConfigFolderFile kind : {ConfigFolderFile::MainConfig, ConfigFolderFile::CommandQueue,
                                      ConfigFolderFile::SlotProfile}) {
            ASSERT_EQ(watch_->follow(kind, [this, kind] { ++calls_[static_cast<int>(kind)]; }),
                      ConfigFolderWatch::Start::Watching);
        }
    }
    bool calls_reach(const Calls& wanted) {
        return pet::testing::process_events_until([&] { return calls_ == wanted; }, 10000);
    }

    std::unique_ptr<ConfigFolderWatch> watch_;
    Calls calls_{};
};

TEST_F(ConfigFolderWatchTest, EachKindReachesItsOwnHandlerAndOtherFilesNone) {
    struct Step {
        const char* what;
        std::function<void(const fs::path&)> change;
        Calls added;
    };
    const Step steps[] = {
        {"config.json made",
         [](const fs::path& d) { put_text(d / "config.json", "{}"); },
         {1, 0, 0}},
        {"config.json rewritten in place",
         [](const fs::path& d) { put_text(d / "config.json", R"({"a": 1})"); },
         {1, 0, 0}},
        {"command queue replaced",
         [](const fs::path& d) { replace_text(d / "overlay-settings-command.json", "[]"); },
         {0, 1, 0}},
        {"slot profile saved",
         [](const fs::path& d) { replace_text(d / "config-slot-2.json", "{}"); },
         {0, 0, 1}},
        {"slot profile removed",
         [](const fs::path& d) { fs::remove(d / "config-slot-2.json"); },
         {0, 0, 1}},
        {"profile and command together",
         [](const fs::path& d) {
             put_text(d / "config-slot-0.json", "{}");
             put_text(d / "overlay-settings-command.json", "[{}]");
         },
         {0, 1, 1}},
        {"files of no kind",
         [](const fs::path& d) {
             for (const char* name :
                  {"pet-123.log", "config.json.tmp", "config-slot-07.json", "config-slot-129.json",
                   "config-slot-3.json.bak", "config-slot-.json", "active-pets.json", ".lock"}) {
                 put_text(d / name, "{}");
             }
         },
         {0, 0, 0}},
        {"nothing changed", [](const fs::path&) {}, {0, 0, 0}},
    };
    Calls expected{};
    for (const Step& step : steps) {
        step.change(dir_);
        watch_->dispatch_changes();
        for (std::size_t kind = 0; kind < expected.size(); ++kind) {
            expected[kind] += step.added[kind];
        }
        EXPECT_EQ(calls_, expected) << step.what;
    }

    // A kind no longer followed reaches nothing; the last one ends the watch.
    watch_->unfollow(ConfigFolderFile::SlotProfile);
    put_text(dir_ / "config-slot-5.json", "{}");
    watch_->dispatch_changes();
    EXPECT_EQ(calls_, expected);
    watch_->unfollow(ConfigFolderFile::MainConfig);
    EXPECT_TRUE(watch_->watching());
    watch_->unfollow(ConfigFolderFile::CommandQueue);
    EXPECT_FALSE(watch_->watching());
}

TEST_F(ConfigFolderWatchTest, TheFolderEventsDispatchWithoutBeingAsked) {
    // Events come in order: the files of no kind, written first, have been
    // looked at once the profile's handler has run.
    put_text(dir_ / "pet-1.log", "x");
    put_text(dir_ / "active-pets.json", "[0]");
    replace_text(dir_ / "config-slot-1.json", "{}");
    ASSERT_TRUE(calls_reach({0, 0, 1})) << calls_[0] << calls_[1] << calls_[2];

    replace_text(dir_ / "overlay-settings-command.json", "[]");
    ASSERT_TRUE(calls_reach({0, 1, 1}));

    // Made by a replacement, then rewritten in place: the file itself is
    // watched once it exists.
    replace_text(dir_ / "config.json", "{}");
    ASSERT_TRUE(calls_reach({1, 1, 1}));
    put_text(dir_ / "config.json", R"({"pet_size": 120})");
    ASSERT_TRUE(calls_reach({2, 1, 1}));
}

TEST(ConfigFolderWatch, AFolderThatCannotBeMadeIsNotWatched) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path file = fs::path(folder.path().toStdString()) / "a-file";
    put_text(file, "");
    ConfigFolderWatch under_a_file(file / "data");
    EXPECT_EQ(under_a_file.follow(ConfigFolderFile::MainConfig, [] {}),
              ConfigFolderWatch::Start::NoFolder);
    EXPECT_FALSE(under_a_file.watching());
    ConfigFolderWatch none{fs::path()};
    EXPECT_EQ(none.follow(ConfigFolderFile::CommandQueue, [] {}),
              ConfigFolderWatch::Start::NoFolder);
}

}  // namespace
}  // namespace pet::app
