// The automation domain's own rows on a temporary data folder: the
// do-not-disturb rows and their save, "试听" of the agent sounds through a
// fake player, the dialogue template import against the scopes, and the
// power-saving hint of each topology.
#include <gtest/gtest.h>

#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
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
#include "pet/settings/dialogue_phrase_controls.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/settings_quiet.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/toggle_switch.h"
#include "tests/support/raw_values_config.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::get_json;
using pet::testing::RawValuesConfig;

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
    static ModernSelect* minutes(const QWidget& dialog) {
        return dialog.findChild<ModernSelect*>("quietMinutesSelect");
    }
    static ToggleSwitch* fullscreen(const QWidget& dialog) {
        return dialog.findChild<ToggleSwitch*>("quietAlsoOnFullscreenToggle");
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

TEST_F(AutomationRowsTest, TheQuietRowsSitInTheirSectionAndSaveWhatTheyShow) {
    auto dialog = open({{"quiet_minutes_default", 60}, {"quiet_also_on_fullscreen", false}});
    ModernSelect* select = minutes(*dialog);
    ASSERT_NE(select, nullptr);
    ASSERT_NE(fullscreen(*dialog), nullptr);
    QStringList labels;
    for (int i = 0; i < select->count(); ++i) {
        labels << select->itemText(i);
    }
    EXPECT_EQ(labels, QStringList({"15 分钟", "30 分钟", "1 小时", "2 小时"}));
    EXPECT_EQ(select->currentText(), "1 小时");
    EXPECT_FALSE(fullscreen(*dialog)->isChecked());
    for (const QString& key : QUIET_ROW_KEYS) {
        SettingRow* r = row(*dialog, key);
        ASSERT_NE(r, nullptr) << key.toStdString();
        auto* section = qobject_cast<SettingsSection*>(r->parentWidget()->parentWidget());
        ASSERT_NE(section, nullptr) << key.toStdString();
        EXPECT_EQ(section->title(), "免打扰");
    }
    EXPECT_EQ(row(*dialog, "quiet_minutes_default")->control, select);
    EXPECT_TRUE(dialog->leftover_rows.empty());
    // The window builds its domains once more: nothing is made twice.
    create_quiet_controls(*dialog);
    EXPECT_EQ(build_quiet_rows(*dialog),
              (std::vector<SettingRow*>{row(*dialog, "quiet_minutes_default"),
                                        row(*dialog, "quiet_also_on_fullscreen")}));
    EXPECT_EQ(dialog->findChildren<ModernSelect*>("quietMinutesSelect").size(), 1);

    select->setCurrentData(120);
    fullscreen(*dialog)->setChecked(true);
    dialog->save_and_exit();
    const Json saved = get_json(config_file());
    EXPECT_EQ(saved["quiet_minutes_default"], 120);
    EXPECT_EQ(saved["quiet_also_on_fullscreen"], true);
}

TEST_F(AutomationRowsTest, AStoredLengthOutsideTheChoicesShowsAndSavesTheFirst) {
    const struct {
        Json stored;
        int shown;
    } cases[] = {{nullptr, 30}, {0, 30},   {15, 15},   {30.0, 30}, {120, 120},
                 {45, 15},      {-60, 15}, {"60", 15}, {true, 15}};
    for (const auto& c : cases) {
        EXPECT_EQ(quiet_minutes_shown(c.stored), c.shown) << c.stored.dump();
    }

    // A hand-edited 45 reaching the window as it is.
    auto raw = std::make_shared<RawValuesConfig>(stored_config(Json::object()),
                                                 Json{{"quiet_minutes_default", 45}});
    auto dialog = open_view(raw);
    EXPECT_EQ(minutes(*dialog)->currentText(), "15 分钟");
    dialog->save_and_exit();
    EXPECT_EQ(get_json(config_file())["quiet_minutes_default"], 15);
}

TEST_F(AutomationRowsTest, ImportFillsTheGlobalLayerWhicheverScopeIsEdited) {
    auto dialog = open({{"dialogue_phrases", {{"thinking", Json::array({"旧的思考"})}}}});
    DialoguePhraseControls& d = *dialog->dialogue;
    const auto import = [&](const Json& document) {
        d.import_edit->setPlainText(QString::fromStdString(document.dump()));
        return d.import_template_json();
    };

    // Only `start`, with two texts: the rest is cleared, the style custom.
    d.phrase_edits.at("done.success")->setPlainText("写过的");
    ASSERT_TRUE(import({{"template", "persona-phrases/v1"},
                        {"phrases", {{"start", Json::array({"开工", "走起"})}}}}));
    EXPECT_EQ(d.phrase_edits.at("start")->toPlainText(), "开工\n走起");
    for (const auto& [key, edit] : d.phrase_edits) {
        if (key != "start") {
            EXPECT_EQ(edit->toPlainText(), "") << key;
        }
    }
    EXPECT_EQ(d.mode_select->currentText(), "自定义台词");
    EXPECT_EQ(boxes_.boxes.back().title, "导入成功");

    // While Claude's layer is edited, the top-level phrases reach the
    // global layer and Claude's typed phrase stays Claude's.
    d.scope_select->setCurrentData(QStringLiteral("claude"));
    d.phrase_edits.at("start")->setPlainText("Claude 专属");
    ASSERT_TRUE(import({{"phrases", {{"start", Json::array({"全局"})}}}}));
    EXPECT_EQ(d.scope, QString());
    EXPECT_EQ(d.scope_select->currentData().toString(), QString());
    EXPECT_EQ(d.phrase_edits.at("start")->toPlainText(), "全局");
    EXPECT_EQ(d.scope_values("claude"), (Json{{"start", Json::array({"Claude 专属"})}}));

    // A layer for the agent being edited replaces that layer, and the
    // editors, now global, cannot write over it.
    d.scope_select->setCurrentData(QStringLiteral("claude"));
    ASSERT_TRUE(import({{"phrases", {{"thinking", Json::array({"全局思考"})}}},
                        {"agents", {{"claude", {{"thinking", Json::array({"C 思考"})}}}}}}));
    d.scope_select->setCurrentData(QStringLiteral("cursor"));
    EXPECT_EQ(d.scope_values("claude"), (Json{{"thinking", Json::array({"C 思考"})}}));
    EXPECT_EQ(d.scope_values(QString()), (Json{{"thinking", Json::array({"全局思考"})}}));

    // A foreign template changes nothing, not even the scope.
    d.phrase_edits.at("start")->setPlainText("Cursor 专属");
    d.mode_select->setCurrentData(QStringLiteral("legacy"));
    EXPECT_FALSE(import({{"template", "other-phrases/v1"}, {"phrases", {{"start", "外来"}}}}));
    EXPECT_EQ(boxes_.boxes.back().text, "JSON 模板无效：不是兼容的 persona-phrases 模板");
    EXPECT_EQ(d.scope, "cursor");
    EXPECT_EQ(d.phrase_edits.at("start")->toPlainText(), "Cursor 专属");
    EXPECT_EQ(d.mode_select->currentData().toString(), "legacy");
    EXPECT_FALSE(d.import_edit->toPlainText().isEmpty());

    // What the window then writes: the layered form with both layers.
    dialog->save_and_exit();
    const Json saved = get_json(config_file())["dialogue_phrases"];
    EXPECT_EQ(saved["global"], (Json{{"thinking", Json::array({"全局思考"})}}));
    EXPECT_EQ(saved["agents"]["claude"], (Json{{"thinking", Json::array({"C 思考"})}}));
    EXPECT_EQ(saved["agents"]["cursor"], (Json{{"start", Json::array({"Cursor 专属"})}}));
}

TEST_F(AutomationRowsTest, ThePowerSavingHintFollowsTheTopology) {
    for (const bool overlay : {true, false}) {
        auto dialog = open_view(stored_config(Json::object()), overlay);
        SettingRow* r = row(*dialog, "idle_low_fps");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->hint_label->text(), idle_low_fps_hint(overlay));
        EXPECT_EQ(r->hint_label->text().contains("半帧率"), !overlay);
        dialog->close_after_external_write();
    }
}

}  // namespace
}  // namespace pet::settings
