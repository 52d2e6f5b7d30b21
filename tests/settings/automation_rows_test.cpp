// The automation domain's own rows on a temporary data folder: "试听" of
// the agent sounds through a fake player.
#include <gtest/gtest.h>

#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <filesystem>
#include <fstream>
#include <memory>

#include "pet/base/data_dir.h"
#include "pet/base/program_assets.h"
#include "pet/config/config.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/settings/agent_sound_preview.h"
#include "pet/settings/click_sound_standin.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/resource_path_picker.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::get_json;

class FakeSoundPlayer final : public ClickSoundPort {
  public:
    std::vector<std::pair<QString, double>> played;
    QStringList click_sound_candidates(const Json&, const QString&) override { return {}; }
    bool play_sound(const QString& path, double volume) override {
        played.emplace_back(path, volume);
        return true;
    }
    void warm_click_sound_effects(const Json&, const QString&) override {}
};

class AutomationRowsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pet::phrases::load_builtin_presets(); }

    fs::path config_file() const {
        return data_.config_home() / pet::app_folder_name() / "config.json";
    }
    std::shared_ptr<Config> stored_config(const Json& stored) {
        auto config = std::make_shared<Config>(data_.config_home(), std::string());
        for (const auto& [key, value] : stored.items()) {
            config->set(key, value);
        }
        EXPECT_TRUE(config->save());
        return config;
    }
    std::unique_ptr<ModernSettingsDialog> open_view(std::shared_ptr<ConfigView> config,
                                                    bool overlay = true) {
        SettingsDialogOptions options;
        options.include_ai = false;
        options.rows = linux_row_context(false, false, {});
        options.click_sound = sound_;
        options.overlay_topology = overlay;
        auto dialog = std::make_unique<ModernSettingsDialog>(config, nullptr, options);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        return dialog;
    }
    std::unique_ptr<ModernSettingsDialog> open(const Json& stored = Json::object()) {
        return open_view(stored_config(stored));
    }
    static SettingRow* row(const QWidget& dialog, const QString& key) {
        return dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
    }

    pet::testing::TempDataDir data_;
    pet::test::ScriptedDialogs boxes_;
    pet::dialogs::ScopedDialogPresenter presenter_{boxes_};
    std::shared_ptr<FakeSoundPlayer> sound_ = std::make_shared<FakeSoundPlayer>();
};

TEST_F(AutomationRowsTest, PreviewPlaysThePickedSoundAtTheVolumeBoxLevelAndSavesNothing) {
    auto dialog = open();
    const std::string before = pet::testing::read_file(config_file());
    auto* preview = dialog->control<QPushButton>("agent_sound_done_preview");
    auto* picker = dialog->control<ResourcePathPicker>("agent_sound_done_picker");
    auto* volume = dialog->control<QSpinBox>("agent_sound_volume_spin");
    ASSERT_TRUE(preview && picker && volume);
    EXPECT_TRUE(preview->isEnabled());
    volume->setValue(40);
    preview->click();
    ASSERT_EQ(sound_->played.size(), 1u);
    EXPECT_EQ(fs::path(sound_->played[0].first.toStdString()),
              pet::program_assets_dir() / "sounds" / "agent" / "done.wav");
    EXPECT_DOUBLE_EQ(sound_->played[0].second, 0.4);
    // A cleared picker plays the event's own sound.
    picker->setText(QString());
    preview->click();
    ASSERT_EQ(sound_->played.size(), 2u);
    EXPECT_EQ(sound_->played[1].first, sound_->played[0].first);
    // A file that is not there plays nothing.
    picker->setText(QString::fromStdString((data_.root() / "gone.wav").string()));
    preview->click();
    EXPECT_EQ(sound_->played.size(), 2u);
    EXPECT_EQ(pet::testing::read_file(config_file()), before);
}

TEST_F(AutomationRowsTest, PreviewFilesComeFromBuiltinIdsOrExistingPaths) {
    const fs::path home = data_.root() / "home";
    fs::create_directories(home / "sounds");
    std::ofstream(home / "sounds" / "ding.wav") << "RIFF";
    const pet::testing::ScopedEnv env("HOME", home.string());
    const auto builtin = [](const char* id) {
        return QString::fromStdString(pet::resolve_builtin_sound(id).value().string());
    };
    const struct {
        const char* text;
        const char* event;
        QString file;
    } cases[] = {
        {"", "start", builtin("builtin:agent-start")},
        {"  ", "error", builtin("builtin:agent-error")},
        {"builtin:agent-done", "start", builtin("builtin:agent-done")},
        {"builtin:default", "done", builtin("builtin:default")},
        {"builtin:nothing", "done", QString()},
        {"~/sounds/ding.wav", "done", QString::fromStdString((home / "sounds/ding.wav").string())},
        {"~/sounds/none.wav", "done", QString()},
        {"~/sounds", "done", QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(agent_sound_preview_file(QString::fromUtf8(c.text), c.event), c.file) << c.text;
    }
}

}  // namespace
}  // namespace pet::settings
