// The 文件识别 domain on a temporary data folder: its two rows on their
// page, the interval box's bounds whatever the file holds, the save of the
// group, and no page and no write without the module.
#include <gtest/gtest.h>

#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QListWidget>

#include <memory>

#include "pet/base/data_dir.h"
#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_file_interpret.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_sidebar.h"
#include "pet/settings/toggle_switch.h"
#include "tests/support/raw_values_config.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

using pet::json::Json;
using pet::testing::get_json;
using pet::testing::RawValuesConfig;

class FileInterpretRows : public ::testing::Test {
  protected:
    void TearDown() override { pet::features::reset_snapshot_for_tests(); }

    std::shared_ptr<Config> stored_config(const Json& stored) {
        auto config = std::make_shared<Config>(data_.config_home(), std::string());
        for (const auto& [key, value] : stored.items()) {
            config->set(key, value);
        }
        EXPECT_TRUE(config->save());
        return config;
    }
    std::unique_ptr<ModernSettingsDialog> open_view(std::shared_ptr<ConfigView> config) {
        SettingsDialogOptions options;
        options.include_ai = true;
        options.rows = linux_row_context(true, true, {});
        auto dialog = std::make_unique<ModernSettingsDialog>(config, nullptr, options);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        return dialog;
    }
    Json stored_group() const {
        return get_json(data_.config_home() / pet::app_folder_name() / "config.json")
            .value("file_interpret", Json());
    }
    static ToggleSwitch* toggle(const QWidget& dialog) {
        return dialog.findChild<ToggleSwitch*>("file_interpret_enabled_check");
    }
    static QDoubleSpinBox* spin(const QWidget& dialog) {
        return dialog.findChild<QDoubleSpinBox*>("file_interpret_interval_spin");
    }

    pet::testing::TempDataDir data_;
    pet::test::ScriptedDialogs boxes_;
    pet::dialogs::ScopedDialogPresenter presenter_{boxes_};
};

TEST_F(FileInterpretRows, TheRowsSitOnTheirPageAndSaveTheGroup) {
    auto dialog = open_view(stored_config(
        {{"file_interpret", {{"enabled", false}, {"progress_interval_seconds", 30}}}}));
    ASSERT_TRUE(toggle(*dialog) && spin(*dialog));
    EXPECT_FALSE(toggle(*dialog)->isChecked());
    EXPECT_EQ(spin(*dialog)->value(), 30.0);
    EXPECT_EQ(spin(*dialog)->suffix(), QStringLiteral(" 秒"));
    for (const QString& key : FILE_INTERPRET_ROW_KEYS) {
        auto* row = dialog->findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
        ASSERT_NE(row, nullptr) << key.toStdString();
        auto* section = qobject_cast<SettingsSection*>(row->parentWidget()->parentWidget());
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->title(), QStringLiteral("拖文件解读"));
    }
    EXPECT_TRUE(dialog->leftover_rows.empty());

    toggle(*dialog)->setChecked(true);
    spin(*dialog)->setValue(45);
    dialog->save_and_exit();
    const Json group = stored_group();
    EXPECT_EQ(group["enabled"], true);
    EXPECT_EQ(group["progress_interval_seconds"], 45.0);
    EXPECT_TRUE(group["progress_interval_seconds"].is_number_float());
}

TEST_F(FileInterpretRows, TheIntervalBoxKeepsToFiveToOneHundredTwentySeconds) {
    const struct {
        Json stored;
        double shown;
    } cases[] = {{1, 5.0},      {4.9, 5.0},      {500, 120.0},    {120, 120.0},
                 {"abc", 15.0}, {nullptr, 15.0}, {"  60 ", 60.0}, {"nan", 15.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        auto raw = std::make_shared<RawValuesConfig>(
            stored_config(Json::object()),
            Json{{"file_interpret", {{"progress_interval_seconds", c.stored}}}});
        auto dialog = open_view(raw);
        ASSERT_NE(spin(*dialog), nullptr);
        EXPECT_EQ(spin(*dialog)->value(), c.shown);
        spin(*dialog)->setValue(0);
        EXPECT_EQ(spin(*dialog)->value(), 5.0);
        spin(*dialog)->setValue(1000);
        EXPECT_EQ(spin(*dialog)->value(), 120.0);
    }
}

TEST_F(FileInterpretRows, WithoutTheModuleThereIsNoPageAndTheStoredGroupStays) {
    pet::features::freeze({"chat", "todo", "voice", "festival"});
    stored_config({{"file_interpret", {{"enabled", false}, {"progress_interval_seconds", 90}}}});
    auto dialog = open_view(std::make_shared<Config>(data_.config_home(), std::string()));
    EXPECT_EQ(toggle(*dialog), nullptr);
    EXPECT_EQ(build_file_interpret_page(*dialog, dialog.get()), nullptr);
    bool listed = false;
    for (int i = 0; i < dialog->sidebar->count(); ++i) {
        listed = listed || dialog->sidebar->item(i)->text() == QStringLiteral("文件识别");
    }
    EXPECT_FALSE(listed);
    dialog->save_and_exit();
    EXPECT_EQ(stored_group()["progress_interval_seconds"], 90.0);
    EXPECT_EQ(stored_group()["enabled"], false);
}

}  // namespace
}  // namespace pet::settings
