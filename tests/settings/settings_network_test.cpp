// The island's metric, network and frame-rate rows and the menu's network
// switch on a temporary data folder: what the save makes of the stored
// metric list, which switches hide which rows, the traffic estimate, the
// rows of installed components, and the permission grant with a platform
// that supports it.
#include <gtest/gtest.h>

#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <pthread.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "pet/base/data_dir.h"
#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/island/island_components.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/platform/fps_permission.h"
#include "pet/settings/fps_permission_grant.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/setting_row.h"
#include "pet/settings/settings_network.h"
#include "pet/settings/toggle_switch.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::platform::GrantResult;
using pet::settings::test::wait_for;
using pet::testing::get_json;
using pet::testing::put_json;

// A platform where the permission exists; its grant waits for the test's
// answer, as the real one waits for the user's.
class FakeFpsPermission final : public pet::platform::FpsPermission {
  public:
    bool is_supported() const override { return true; }
    std::string query_status() const override {
        std::lock_guard guard(lock_);
        return status_;
    }
    GrantResult grant() override {
        std::unique_lock guard(lock_);
        ++grants_;
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name_ = name;
        answered_.wait(guard, [this] { return answer_.has_value(); });
        return *answer_;
    }
    void answer(GrantResult result) {
        std::lock_guard guard(lock_);
        answer_ = std::move(result);
        answered_.notify_all();
    }
    int grants() const {
        std::lock_guard guard(lock_);
        return grants_;
    }
    std::string thread_name() const {
        std::lock_guard guard(lock_);
        return thread_name_;
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable answered_;
    std::string status_ = "missing";
    std::optional<GrantResult> answer_;
    int grants_ = 0;
    std::string thread_name_;
};

class SettingsNetworkTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pet::phrases::load_builtin_presets(); }

    void SetUp() override { pet::island::reset_cache(); }
    void TearDown() override {
        pet::features::reset_snapshot_for_tests();
        pet::island::reset_cache();
    }

    fs::path main_file() const {
        return data_.config_home() / pet::app_folder_name() / "config.json";
    }

    // The island on with its info bar, and `extra` stored beside it.
    void store(const Json& extra) {
        Config config(data_.config_home(), std::string());
        config.set("dynamic_island", Json{{"enabled", true}, {"show_info", true}});
        for (const auto& [key, value] : extra.items()) {
            config.set(key, value);
        }
        ASSERT_TRUE(config.save());
    }

    std::unique_ptr<ModernSettingsDialog> open(SettingsDialogOptions options = {}) {
        auto config = std::make_shared<Config>(data_.config_home(), std::string());
        options.include_ai = false;
        options.rows = linux_row_context(false, false, {});
        auto dialog = std::make_unique<ModernSettingsDialog>(config, nullptr, options);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        return dialog;
    }

    static void set(ModernSettingsDialog& dialog, const std::string& toggle, bool on) {
        auto* control = dialog.control<ToggleSwitch>(QString::fromStdString(toggle));
        ASSERT_NE(control, nullptr) << toggle;
        control->setChecked(on);
    }
    static SettingRow* row(const ModernSettingsDialog& dialog, const QString& key) {
        return dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
    }
    static bool shown(const ModernSettingsDialog& dialog, const QString& key) {
        SettingRow* found = row(dialog, key);
        return found && found->wanted_on_screen();
    }

    // A component folder under `root` with its manifest, and its provider
    // file when `provider` holds.
    static void add_component(const fs::path& root, const std::string& id, const Json& extra,
                              bool provider) {
        const fs::path dir = root / id;
        fs::create_directories(dir);
        Json manifest = {{"id", id}, {"max_text", "99.9°C"}, {"provider", "provider.py"}};
        for (const auto& [key, value] : extra.items()) {
            manifest[key] = value;
        }
        std::ofstream(dir / pet::island::MANIFEST_FILE_NAME) << pet::json::dump(manifest);
        if (provider) {
            std::ofstream(dir / "provider.py") << "def read(): return 1\n";
        }
        pet::island::reset_cache();
    }

    pet::testing::TempDataDir data_;
};

TEST_F(SettingsNetworkTest, TheSaveKeepsTheStoredOrderAndAppendsNewChoices) {
    const struct {
        const char* name;
        Json stored;
        std::vector<std::pair<std::string, bool>> clicks;
        Json expected;
    } cases[] = {
        {"cpu on, network off",
         Json::array({"gpu", "network"}),
         {{"cpu", true}, {"network", false}},
         Json::array({"gpu", "cpu"})},
        {"network, then memory",
         Json::array({"fps", "cpu"}),
         {{"network", true}, {"mem", true}},
         Json::array({"fps", "cpu", "network", "mem"})},
        {"memory, then network",
         Json::array({"fps", "cpu"}),
         {{"mem", true}, {"network", true}},
         Json::array({"fps", "cpu", "network", "mem"})},
        {"nothing clicked", Json::array({"mem", "gpu"}), {}, Json::array({"mem", "gpu"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store({{"island_metrics", c.stored}});
        auto dialog = open();
        for (const auto& [id, on] : c.clicks) {
            set(*dialog, "island_" + id + "_check", on);
        }
        ASSERT_TRUE(dialog->write_config());
        EXPECT_EQ(get_json(main_file())["island_metrics"], c.expected);
    }
}

TEST_F(SettingsNetworkTest, AComponentInstalledAfterOpeningKeepsItsPlace) {
    const fs::path root = data_.root() / "components";
    fs::create_directories(root);
    pet::testing::ScopedEnv roots(pet::island::EXTENSION_DIRS_ENV, root.string());
    pet::island::reset_cache();
    store({{"island_metrics", Json::array({"cpu"})}});
    auto dialog = open();
    EXPECT_EQ(dialog->control<ToggleSwitch>("island_temp_check"), nullptr);

    // Installed and chosen (by the pet's menu, say) while the window is open.
    add_component(root, "temp", Json::object(), true);
    Json on_disk = get_json(main_file());
    on_disk["island_metrics"] = Json::array({"temp", "cpu"});
    // Switches the window's user left alone, changed elsewhere meanwhile.
    on_disk["network_info_menu_enabled"] = false;
    on_disk["network_probe_interval_seconds"] = 3.0;
    put_json(main_file(), on_disk);

    set(*dialog, "island_gpu_check", true);
    ASSERT_TRUE(dialog->write_config());
    const Json saved = get_json(main_file());
    EXPECT_EQ(saved["island_metrics"], Json::array({"temp", "cpu", "gpu"}));
    EXPECT_EQ(saved["network_info_menu_enabled"], false);
    EXPECT_EQ(saved["network_probe_interval_seconds"], 3.0);
}

TEST_F(SettingsNetworkTest, WithoutTheIslandModuleOnlyTheMenuSwitchIsWritten) {
    store({{"island_metrics", Json::array({"cpu"})}, {"network_probe_interval_seconds", 2.0}});
    pet::features::freeze({"chat", "todo"});
    const Json before = get_json(main_file());
    auto dialog = open();
    set(*dialog, "network_info_menu_check", false);
    if (auto* gpu = dialog->control<ToggleSwitch>("island_gpu_check")) {
        gpu->setChecked(true);
    }
    if (auto* spin = dialog->control<QDoubleSpinBox>("network_probe_interval_spin")) {
        spin->setValue(5.0);
    }
    ASSERT_TRUE(dialog->write_config());
    const Json after = get_json(main_file());
    std::set<std::string> moved;
    for (const auto& [key, value] : after.items()) {
        if (!before.contains(key) || before[key] != value) {
            moved.insert(key);
        }
    }
    EXPECT_EQ(moved, std::set<std::string>{"network_info_menu_enabled"});
    EXPECT_EQ(after["network_info_menu_enabled"], false);
}

TEST_F(SettingsNetworkTest, TheProgramNameIsSavedBareAndGreyedOutsideProcessMode) {
    store({{"game_fps_target_mode", "process"}, {"game_fps_process", "old.exe"}});
    auto dialog = open();
    auto* mode = dialog->control<ModernSelect>("game_fps_target_mode_select");
    auto* name = dialog->control<QLineEdit>("game_fps_process_edit");
    ASSERT_TRUE(mode && name);
    EXPECT_TRUE(name->isEnabled());
    EXPECT_EQ(name->text(), "old.exe");
    // Widths that grow with the text instead of the kit's fixed ones.
    auto* interval = dialog->control<QDoubleSpinBox>("network_probe_interval_spin");
    ASSERT_NE(interval, nullptr);
    EXPECT_GE(interval->minimumWidth(),
              interval->fontMetrics().horizontalAdvance(QStringLiteral("60.0 秒")) + 44);
    EXPECT_EQ(interval->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_GE(
        name->minimumWidth(),
        name->fontMetrics().horizontalAdvance(QStringLiteral("a-long-game-executable.exe")) + 24);
    EXPECT_EQ(mode->sizeHint().width(), mode->suggestedWidth());
    EXPECT_EQ(mode->maximumWidth(), QWIDGETSIZE_MAX);

    name->setText(R"("C:\Games\My Game\My Game.exe" --fullscreen -w 1)");
    mode->setCurrentData(QStringLiteral("foreground"));
    // Greyed, not emptied: the name stays and is stored.
    EXPECT_FALSE(name->isEnabled());
    EXPECT_TRUE(name->toolTip().startsWith("当前是「跟随前台程序」"));
    ASSERT_TRUE(dialog->write_config());
    Json saved = get_json(main_file());
    EXPECT_EQ(saved["game_fps_target_mode"], "foreground");
    EXPECT_EQ(saved["game_fps_process"], "My Game.exe");

    auto again = open();
    again->control<ModernSelect>("game_fps_target_mode_select")
        ->setCurrentData(QStringLiteral("process"));
    EXPECT_TRUE(again->control<QLineEdit>("game_fps_process_edit")->isEnabled());
    EXPECT_TRUE(
        again->control<QLineEdit>("game_fps_process_edit")->toolTip().startsWith("填可执行文件名"));
    ASSERT_TRUE(again->write_config());
    saved = get_json(main_file());
    EXPECT_EQ(saved["game_fps_target_mode"], "process");
    EXPECT_EQ(saved["game_fps_process"], "My Game.exe");
}

TEST_F(SettingsNetworkTest, TheIslandInfoBarNetworkAndFpsSwitchesHideTheirRows) {
    store({{"island_metrics", Json::array({"network", "fps"})}});
    auto dialog = open();
    const QStringList metrics = {"island_network", "island_cpu", "island_mem", "island_gpu",
                                 "island_fps"};
    const QStringList fps = {"game_fps_target_mode", "game_fps_process"};
    const auto all_shown = [&](const QStringList& keys, bool expected) {
        for (const QString& key : keys) {
            if (shown(*dialog, key) != expected) {
                ADD_FAILURE() << key.toStdString() << " should be "
                              << (expected ? "shown" : "hidden");
            }
        }
    };
    all_shown(metrics + fps + QStringList{"network_probe_interval"}, true);
    // Here the permission needs no button, so it has no row.
    EXPECT_EQ(row(*dialog, "game_fps_permission"), nullptr);
    EXPECT_EQ(dialog->control<QPushButton>("game_fps_permission_btn"), nullptr);

    set(*dialog, "island_enabled_check", false);
    all_shown(metrics + fps + QStringList{"network_probe_interval"}, false);
    set(*dialog, "island_info_check", false);
    set(*dialog, "island_enabled_check", true);
    all_shown(metrics + fps + QStringList{"network_probe_interval"}, false);
    set(*dialog, "island_info_check", true);
    all_shown(metrics + fps + QStringList{"network_probe_interval"}, true);

    set(*dialog, "island_network_check", false);
    EXPECT_FALSE(shown(*dialog, "network_probe_interval"));
    all_shown(metrics + fps, true);
    set(*dialog, "island_fps_check", false);
    all_shown(fps, false);
    all_shown(metrics, true);

    // Rows built again around the same controls follow the same switches,
    // through the one wiring the window already has.
    std::vector<SettingRow*> rebuilt = build_island_network_rows(*dialog);
    ASSERT_FALSE(rebuilt.empty());
    EXPECT_EQ(rebuilt.front()->control, dialog->control<ToggleSwitch>("island_network_check"));
    SettingRow* interval = row(*dialog, "network_probe_interval");
    ASSERT_NE(std::find(rebuilt.begin(), rebuilt.end(), interval), rebuilt.end());
    EXPECT_FALSE(interval->wanted_on_screen());
    set(*dialog, "island_network_check", true);
    EXPECT_TRUE(interval->wanted_on_screen());
    set(*dialog, "island_info_check", false);
    EXPECT_FALSE(interval->wanted_on_screen());
    EXPECT_FALSE(row(*dialog, "island_cpu")->wanted_on_screen());
}

TEST_F(SettingsNetworkTest, TheIntervalHintSaysTheTrafficOfADay) {
    const struct {
        double interval;
        const char* traffic;
    } cases[] = {
        {0.5, "26.4 MB/天"}, {1.0, "13.2 MB/天"}, {60.0, "0.2 MB/天"}, {0.1, "26.4 MB/天"}};
    for (const auto& c : cases) {
        EXPECT_EQ(traffic_hint(c.interval), QString::fromUtf8(c.traffic)) << c.interval;
    }
    EXPECT_TRUE(interval_hint(1.0).startsWith("延迟检测间隔（0.5–60 秒）。"));

    store({{"network_probe_interval_seconds", 1.0}, {"island_metrics", Json::array({"network"})}});
    auto dialog = open();
    auto* spin = dialog->control<QDoubleSpinBox>("network_probe_interval_spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(row(*dialog, "network_probe_interval")->hint_label->text().contains("13.2 MB/天"));
    spin->setValue(0.5);
    EXPECT_TRUE(row(*dialog, "network_probe_interval")->hint_label->text().contains("26.4 MB/天"));
    ASSERT_TRUE(dialog->write_config());
    EXPECT_EQ(get_json(main_file())["network_probe_interval_seconds"], 0.5);
}

TEST_F(SettingsNetworkTest, InstalledComponentsGetRowsAfterTheBuiltInOnes) {
    const fs::path root = data_.root() / "components";
    pet::testing::ScopedEnv roots(pet::island::EXTENSION_DIRS_ENV, root.string());
    add_component(root, "temp", {{"label", "温度"}, {"source", "lm-sensors"}}, true);
    add_component(root, "Water", Json::object(), true);
    add_component(root, "gone", {{"label", "缺失"}}, false);

    const std::vector<MetricRow> rows = metric_rows();
    std::vector<std::string> ids;
    for (const MetricRow& row : rows) {
        ids.push_back(row.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"network", "cpu", "mem", "gpu", "fps", "gone", "temp",
                                             "Water"}));
    EXPECT_EQ(metric_order(), ids);
    EXPECT_EQ(rows[5].key, "island_gone");
    EXPECT_EQ(rows[5].label, "灵动岛指标 · 缺失");
    EXPECT_TRUE(
        rows[5].hint.startsWith("第三方组件「缺失」提供的指标段。组件暂缺：找不到 "
                                "provider.py，这份偏好会保留"));
    EXPECT_TRUE(rows[6].hint.contains("数据来自本机组件 provider.py（lm-sensors）。"));
    EXPECT_EQ(rows[7].label, "灵动岛指标 · Water");
    EXPECT_TRUE(rows[7].hint.contains("数据来自本机组件 provider.py（来源由组件声明）。"));

    store({{"island_metrics", Json::array({"gone", "cpu"})}});
    auto dialog = open();
    ASSERT_NE(dialog->control<ToggleSwitch>("island_temp_check"), nullptr);
    EXPECT_TRUE(dialog->control<ToggleSwitch>("island_gone_check")->isChecked());
    EXPECT_TRUE(shown(*dialog, "island_temp"));
    set(*dialog, "island_info_check", false);
    EXPECT_FALSE(shown(*dialog, "island_temp"));
}

TEST_F(SettingsNetworkTest, HereThePermissionIsUnsupportedAndGrantsNothing) {
    const std::shared_ptr<pet::platform::FpsPermission> here = pet::platform::fps_permission();
    EXPECT_FALSE(here->is_supported());
    EXPECT_EQ(here->query_status(), "unsupported");
    const GrantResult result = here->grant();
    EXPECT_EQ(result.outcome, "unsupported");
    EXPECT_EQ(result.detail, "仅 Windows 需要此授权");
}

TEST_F(SettingsNetworkTest, AGrantWaitsOnAWorkerThatOutlivesTheWindow) {
    const struct {
        const char* status;
        const char* text;
        bool clickable;
    } table[] = {
        {"active", "已具备采集权限", false},
        {"pending_relogon", "已授权，注销或重启电脑后生效", false},
        {"missing", "授予采集权限…", true},
        {"unsupported", "无法判定权限，点此尝试授权…", true},
        {"strange", "授予采集权限…", false},
    };
    for (const auto& row : table) {
        EXPECT_EQ(fps_permission_text(row.status), QString::fromUtf8(row.text)) << row.status;
        EXPECT_EQ(fps_permission_clickable(row.status), row.clickable) << row.status;
    }

    store({{"island_metrics", Json::array({"fps"})}});
    auto fake = std::make_shared<FakeFpsPermission>();
    SettingsDialogOptions options;
    options.fps_permission = fake;
    auto dialog = open(options);
    auto* button = dialog->control<QPushButton>("game_fps_permission_btn");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(shown(*dialog, "game_fps_permission"));
    EXPECT_EQ(button->text(), "授予采集权限…");
    EXPECT_TRUE(button->isEnabled());

    button->click();
    EXPECT_EQ(button->text(), "等待系统授权…");
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(wait_for([&] { return fake->grants() == 1; }));
    // As much of the name as the kernel holds.
    EXPECT_EQ(fake->thread_name(), std::string(FPS_GRANT_THREAD).substr(0, 15));
    // A second start while the first waits starts nothing.
    start_fps_permission_grant(*dialog);
    EXPECT_TRUE(fps_permission_grant_running());

    // The window closes and another opens while the prompt is up.
    dialog.reset();
    auto reopened = open(options);
    button = reopened->control<QPushButton>("game_fps_permission_btn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "等待系统授权…");
    EXPECT_FALSE(button->isEnabled());

    // Cancelled by the user; the account is still not in the group.
    fake->answer({"cancelled", "已取消授权"});
    ASSERT_TRUE(wait_for([&] { return button->isEnabled(); }));
    EXPECT_EQ(button->text(), "授予采集权限…");
    EXPECT_EQ(button->toolTip(), "已取消授权");
    EXPECT_EQ(fake->grants(), 1);
    ASSERT_TRUE(wait_for([] { return !fps_permission_grant_running(); }));
}

}  // namespace
}  // namespace pet::settings
