// The pet process's side of the settings process's commands and profile
// saves, against the real queue file and real profile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pet/app/settings_command_channel.h"
#include "pet/config/config.h"
#include "pet/coordination/settings_command_queue.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_reset.h"
#include "tests/support/captured_log.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/slot_test_files.h"

namespace pet::app {
namespace {
namespace fs = std::filesystem;
namespace queue = command_queue;
using json::Json;
using pet::testing::CapturedLog;

struct Pets {
    std::vector<int> spawned{1, 2};
    int clears = 0;
    int resets = 0;
    std::vector<int> reapplied;
    std::map<int, bool> reapply_answer;
    bool reset_throws = false;

    SettingsCommandTargets targets() {
        SettingsCommandTargets out;
        out.clear_spawned_pets = [this] {
            ++clears;
            spawned.clear();
        };
        out.exit_spawned_pet = [this](int slot) {
            const auto found = std::find(spawned.begin(), spawned.end(), slot);
            if (slot <= 0 || found == spawned.end()) {
                return false;
            }
            spawned.erase(found);
            return true;
        };
        out.apply_settings_reset = [this] {
            if (reset_throws) {
                throw std::runtime_error("boom");
            }
            ++resets;
        };
        out.reapply_profile = [this](int slot) {
            reapplied.push_back(slot);
            const auto answer = reapply_answer.find(slot);
            return answer == reapply_answer.end() || answer->second;
        };
        out.tracked_slots = [this] { return spawned; };
        return out;
    }
};

class SettingsCommands : public pet::testing::SlotDirTest {
  protected:
    Pets pets_;
};

TEST_F(SettingsCommands, EachCommandIsAppliedOnceOnePerEvent) {
    SettingsCommandChannel channel(std::make_shared<ConfigFolderWatch>(dir_), pets_.targets());
    ASSERT_TRUE(queue::write_command(dir_, queue::CMD_EXIT_SPAWNED_PETS, 2));
    ASSERT_TRUE(queue::write_command(dir_, queue::CMD_EXIT_SPAWNED_PETS));
    CapturedLog log;
    // Install consumes the first one at once; the second waits for the
    // next event.
    channel.install();
    EXPECT_EQ(pets_.spawned, std::vector<int>{1});
    EXPECT_EQ(pets_.clears, 0);
    EXPECT_TRUE(channel.consume_one());
    EXPECT_TRUE(pets_.spawned.empty());
    EXPECT_EQ(pets_.clears, 1);
    EXPECT_FALSE(channel.consume_one()) << "the queue is empty: nothing runs twice";
    EXPECT_EQ(pets_.clears, 1);

    // The main pet's slot, or one already closed: logged, finished.
    ASSERT_TRUE(queue::write_command(dir_, queue::CMD_EXIT_SPAWNED_PETS, 0));
    EXPECT_TRUE(channel.consume_one());
    EXPECT_EQ(log.count_containing("overlay: 指令目标 slot-0 已关闭，空操作结束"), 1);
    EXPECT_FALSE(channel.consume_one());
    channel.teardown();
    channel.teardown();
    EXPECT_FALSE(channel.installed());
}

TEST_F(SettingsCommands, AFailedApplyIsRetriedBoundedAndABadTargetDroppedAtOnce) {
    SettingsCommandChannel channel(std::make_shared<ConfigFolderWatch>(dir_), pets_.targets());
    CapturedLog log;
    ASSERT_TRUE(queue::write_command(dir_, queue::CMD_PROFILE_RESET, 129));
    EXPECT_TRUE(channel.consume_one());
    EXPECT_EQ(log.count_containing("overlay: profile_reset target=129 永久无效，失败结束"), 1);
    EXPECT_TRUE(pets_.reapplied.empty());
    EXPECT_FALSE(channel.consume_one());

    pets_.reapply_answer[3] = false;
    ASSERT_TRUE(queue::write_command(dir_, queue::CMD_PROFILE_RESET, 3));
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_TRUE(channel.consume_one()) << attempt;
    }
    EXPECT_EQ(pets_.reapplied, (std::vector<int>{3, 3, 3}));
    EXPECT_FALSE(channel.consume_one()) << "dropped after the third attempt";

    pets_.reset_throws = true;
    ASSERT_TRUE(queue::write_command(dir_, queue::CMD_APPLY_SETTINGS_RESET));
    EXPECT_TRUE(channel.consume_one());
    EXPECT_EQ(log.count_containing("overlay: 指令应用失败，保留有界重试"), 1);
    pets_.reset_throws = false;
    EXPECT_TRUE(channel.consume_one());
    EXPECT_EQ(pets_.resets, 1);
    EXPECT_FALSE(channel.consume_one());
}

TEST_F(SettingsCommands, OnlyThePetWhoseProfileChangedReappliesItEvenAtEqualSizeAndTime) {
    for (int slot : {0, 1, 2}) {
        pet::testing::put_json(slot_profile_path(dir_, slot), Json{{"scale", 1.0}});
    }
    SettingsCommandChannel channel(std::make_shared<ConfigFolderWatch>(dir_), pets_.targets());
    channel.take_slot_signatures();
    channel.refresh_slot_settings_if_changed();
    EXPECT_TRUE(pets_.reapplied.empty()) << "nothing changed";

    // Slot 2 replaced by a file of the same size and time stamp, as a quick
    // second save can leave it: only its identity tells it apart.
    const fs::path path = slot_profile_path(dir_, 2);
    const auto stamp = fs::last_write_time(path);
    const fs::path fresh = dir_ / "fresh.json";
    pet::testing::put_json(fresh, Json{{"scale", 2.0}});
    ASSERT_EQ(fs::file_size(fresh), fs::file_size(path));
    fs::last_write_time(fresh, stamp);
    fs::rename(fresh, path);
    channel.refresh_slot_settings_if_changed();
    EXPECT_EQ(pets_.reapplied, std::vector<int>{2});

    // A re-apply that fails is tried again at the next event.
    pets_.reapplied.clear();
    pets_.reapply_answer[1] = false;
    pet::testing::put_json(slot_profile_path(dir_, 1), Json{{"scale", 1.25}});
    channel.refresh_slot_settings_if_changed();
    channel.refresh_slot_settings_if_changed();
    EXPECT_EQ(pets_.reapplied, (std::vector<int>{1, 1}));
}

TEST_F(SettingsCommands, AGlobalResetFromAPetsSettingsWindowRealignsEveryPet) {
    Config main(data_.config_home(), std::string());
    main.set("on_top", false);
    ASSERT_TRUE(main.save());
    pet::test::ScriptedDialogs boxes;
    pet::dialogs::ScopedDialogPresenter presenter(boxes);
    pet::settings::SettingsDialogOptions options;
    options.include_ai = false;
    options.rows = pet::settings::linux_row_context(false, false, {});
    pet::settings::ModernSettingsDialog dialog(
        std::make_shared<Config>(data_.config_home(), std::string("slot-3")), nullptr, options);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    boxes.box_answers.push_back(0);
    ASSERT_TRUE(pet::settings::on_reset_clicked(dialog, pet::settings::ResetScope::Global));

    // The pet process re-reads the main configuration for every pet, not
    // for slot 3 alone.
    SettingsCommandChannel channel(std::make_shared<ConfigFolderWatch>(main.dir()),
                                   pets_.targets());
    EXPECT_TRUE(channel.consume_one());
    EXPECT_EQ(pets_.resets, 1);
    EXPECT_TRUE(pets_.reapplied.empty());
    ASSERT_TRUE(main.reload());
    EXPECT_EQ(main.get("on_top"), true);
}

}  // namespace
}  // namespace pet::app
