#include <gtest/gtest.h>

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <fstream>
#include <memory>

#include "pet/config/config.h"
#include "pet/coordination/settings_command_queue.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/settings/dialogue_phrase_controls.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/quick_launch_editor.h"
#include "pet/settings/setting_row.h"
#include "pet/settings/settings_row_catalogue.h"
#include "pet/settings/settings_row_factory.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_theme.h"
#include "pet/settings/toggle_switch.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

using pet::json::Json;

class SettingsDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pet::phrases::load_builtin_presets(); }
    // A dialog over a main configuration holding `stored`.
    std::unique_ptr<ModernSettingsDialog> open(const Json& stored = Json::object(),
                                               bool include_ai = false,
                                               RowContext context = linux_row_context(false, false,
                                                                                      {})) {
        auto config = std::make_shared<Config>(data_.config_home(), std::string());
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            config->set(it.key(), it.value());
        }
        config->save();
        SettingsDialogOptions options;
        options.include_ai = include_ai;
        context.include_ai = include_ai;
        options.rows = context;
        auto dialog = std::make_unique<ModernSettingsDialog>(config, nullptr, options);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        // Shown, so that a row's own hidden flag is the rules' work alone.
        dialog->show();
        return dialog;
    }
    static SettingRow* row(const ModernSettingsDialog& dialog, const QString& key) {
        return dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
    }
    // Shown as far as the rules go (the dialog itself is not on screen).
    static bool shown(const ModernSettingsDialog& dialog, const QString& key) {
        SettingRow* r = row(dialog, key);
        return r && !r->isHidden();
    }

    pet::testing::TempDataDir data_;
};

TEST_F(SettingsDialogTest, EveryCatalogueRowExistsWithItsDefaultAndPlatformRowsAreAbsent) {
    const auto dialog = open();
    std::vector<const RowSpec*> specs;
    for (const auto* table : {&launch_rows(), &island_rows(), &behaviour_rows(),
                              &agent_sound_rows(), &todo_rows(), &appearance_rows(), &egg_rows()}) {
        for (const RowSpec& spec : *table) {
            specs.push_back(&spec);
        }
    }
    const RowContext linux_context = linux_row_context(false, false, {});
    for (const RowSpec* spec : specs) {
        SCOPED_TRACE(spec->key.toStdString());
        const bool expected = row_present(*spec, linux_context);
        ASSERT_EQ(row(*dialog, spec->key) != nullptr, expected);
        if (!expected) {
            continue;
        }
        EXPECT_EQ(row(*dialog, spec->key)->label->text(), spec->label);
        if (spec->control == RowControl::Toggle && spec->key != "autostart") {
            EXPECT_EQ(dialog->control<ToggleSwitch>(spec->attribute)->isChecked(),
                      spec->default_value.get<bool>());
        }
        if (spec->control == RowControl::IntSpin) {
            const double factor = spec->percent_of_fraction ? 100.0 : 1.0;
            EXPECT_EQ(dialog->control<QSpinBox>(spec->attribute)->value(),
                      static_cast<int>(std::nearbyint(spec->default_value.get<double>() * factor)));
        }
        if (spec->control == RowControl::DoubleSpin) {
            EXPECT_DOUBLE_EQ(dialog->control<QDoubleSpinBox>(spec->attribute)->value(),
                             spec->default_value.get<double>());
        }
    }
    for (const char* absent :
         {"dock_icon", "auto_hide_fullscreen", "cursor_hidden_passthrough", "stream_capture",
          "balance_refresh", "balance_tier_mode", "dynamic_island_hidden_chat", "cross_screen"}) {
        EXPECT_EQ(row(*dialog, absent), nullptr) << absent;
    }
    // The hidden-chat switch still carries its stored value without a row.
    EXPECT_NE(dialog->control<ToggleSwitch>("island_hidden_chat_check"), nullptr);

    const auto with_ai = open(Json::object(), true);
    for (const char* key : {"balance_refresh", "balance_tier_mode", "balance_tier_peak",
                            "balance_tier_idle", "balance_tier_color"}) {
        EXPECT_NE(row(*with_ai, key), nullptr) << key;
    }
    RowContext mac = linux_row_context(false, false, {});
    mac.mac = true;
    const auto on_mac = open(Json::object(), false, mac);
    EXPECT_NE(row(*on_mac, "dock_icon"), nullptr);
    EXPECT_EQ(row(*on_mac, "auto_hide_fullscreen"), nullptr);
}

TEST_F(SettingsDialogTest, StoredValuesAreShownAndOddOnesKeptOrClamped) {
    const auto dialog =
        open({{"playback_speed", 1.1},
              {"scale", 0.6},
              {"harness_launch_target", "desktop"},
              {"collision_impulse_cap", 20000},
              {"collision_sound_volume", 0.35},
              {"dynamic_island", Json::array({1, 2})},
              {"context_menu_appearance", {{"ui_font", "Not Installed Sans"}, {"theme", ""}}}});
    auto* speed = dialog->control<ModernSelect>("speed_select");
    EXPECT_EQ(speed->currentText(), "1.1x");
    EXPECT_EQ(speed->itemText(speed->currentIndex() - 1), "1x");
    EXPECT_EQ(speed->itemText(speed->currentIndex() + 1), "1.25x");
    auto* scale = dialog->control<ModernSelect>("scale_combo");
    EXPECT_EQ(scale->currentText(), "384 px");
    EXPECT_EQ(scale->itemText(0), "320 px");
    EXPECT_EQ(scale->itemText(2), "461 px");
    // A value the user stored stays as it is rather than turning into
    // another one that the user never chose.
    EXPECT_EQ(dialog->control<ModernSelect>("menu_font_select")->currentText(),
              "Not Installed Sans");
    EXPECT_EQ(dialog->control<ModernSelect>("menu_theme_select")->currentData().toString(),
              "system");
    auto* target = dialog->control<ModernSelect>("harness_launch_target_select");
    EXPECT_EQ(target->currentText(), "自动（仅服务，不开界面）");
    EXPECT_TRUE(target->isItemDisabled(target->findData(QStringLiteral("desktop"))));
    EXPECT_DOUBLE_EQ(dialog->control<QDoubleSpinBox>("collision_impulse_cap_spin")->value(),
                     12000.0);
    EXPECT_EQ(dialog->control<QSpinBox>("collision_sound_volume_spin")->value(), 35);
    // A record that is not a map reads as empty: every island row default.
    EXPECT_TRUE(dialog->control<ToggleSwitch>("island_enabled_check")->isChecked());
    EXPECT_TRUE(dialog->control<ToggleSwitch>("island_icon_check")->isChecked());
    EXPECT_EQ(dialog->control<ModernSelect>("island_info_mode_select")->currentData().toString(),
              "time");

    struct Opacity {
        Json stored;
        double shown;
    };
    for (const Opacity& c :
         {Opacity{"x", 1.0}, Opacity{0.1, 0.4}, Opacity{3, 1.0}, Opacity{0.55, 0.55}}) {
        std::unique_ptr<QWidget> spin(
            make_row_control(*find_row_spec("dynamic_island_opacity"), c.stored, nullptr));
        EXPECT_DOUBLE_EQ(static_cast<QDoubleSpinBox*>(spin.get())->value(), c.shown)
            << c.stored.dump();
    }
    std::unique_ptr<QWidget> cap(
        make_row_control(*find_row_spec("collision_impulse_cap"), "abc", nullptr));
    EXPECT_DOUBLE_EQ(static_cast<QDoubleSpinBox*>(cap.get())->value(), 9000.0);
}

TEST_F(SettingsDialogTest, IslandRulesFollowTheirSwitchesAndMode) {
    const auto dialog =
        open({{"dynamic_island", {{"enabled", true}, {"show_info", true}, {"info_mode", "time"}}}});
    auto* info = dialog->control<ToggleSwitch>("island_info_check");
    auto* mode = dialog->control<ModernSelect>("island_info_mode_select");
    EXPECT_TRUE(shown(*dialog, "dynamic_island_info_mode"));
    EXPECT_FALSE(shown(*dialog, "dynamic_island_custom_text"));
    mode->setCurrentData(QStringLiteral("custom"));
    EXPECT_TRUE(shown(*dialog, "dynamic_island_custom_text"));
    info->setChecked(false);
    EXPECT_FALSE(shown(*dialog, "dynamic_island_custom_text"));
    EXPECT_FALSE(shown(*dialog, "dynamic_island_info_mode"));
    info->setChecked(true);
    EXPECT_TRUE(shown(*dialog, "dynamic_island_custom_text"));

    dialog->control<ToggleSwitch>("island_enabled_check")->setChecked(false);
    for (const RowSpec& spec : island_rows()) {
        if (row(*dialog, spec.key)) {
            EXPECT_EQ(shown(*dialog, spec.key), spec.key == "dynamic_island_enabled")
                << spec.key.toStdString();
        }
    }
    dialog->control<ToggleSwitch>("island_icon_check")->setChecked(false);
    dialog->control<ToggleSwitch>("island_enabled_check")->setChecked(true);
    EXPECT_FALSE(shown(*dialog, "dynamic_island_icon_value"));
    EXPECT_TRUE(shown(*dialog, "dynamic_island_custom_text"));
}

TEST_F(SettingsDialogTest, FlagRulesHideRowsTheirCardsAndSections) {
    const auto dialog =
        open({{"collision_enabled", true},
              {"collision_sound_enabled", false},
              {"spawn_inherit_size", true},
              {"agent_link", {{"sound_enabled", true}, {"sound_done_enabled", false}}}});
    struct Case {
        const char* key;
        bool shown;
    };
    const auto expect_rows = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            EXPECT_EQ(shown(*dialog, c.key), c.shown) << c.key;
        }
    };
    expect_rows({{"collision_restitution", true},
                 {"collision_sound_volume", false},
                 {"spawn_scale", false},
                 {"agent_sound_done", true},
                 {"agent_sound_volume", true}});
    EXPECT_TRUE(dialog->control<QWidget>("agent_sound_done_picker")->isHidden());
    EXPECT_FALSE(dialog->control<QWidget>("agent_sound_start_picker")->isHidden());

    dialog->control<ToggleSwitch>("collision_sound_check")->setChecked(true);
    dialog->control<ToggleSwitch>("spawn_inherit_size_check")->setChecked(false);
    expect_rows({{"collision_sound_volume", true}, {"spawn_scale", true}});
    dialog->control<ToggleSwitch>("collision_enabled_check")->setChecked(false);
    expect_rows({{"collision_enabled", true},
                 {"collision_restitution", false},
                 {"collision_sound_volume", false}});

    // Every row of the collision section but the switch is hidden; the
    // section stays since the switch is shown, and no divider dangles.
    auto* section = qobject_cast<SettingsSection*>(
        row(*dialog, "collision_enabled")->parentWidget()->parentWidget());
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->isHidden());
    // A section whose rows are all suppressed by flags disappears.
    dialog->set_setting_rows_visible({"collision_enabled"}, false, "test");
    EXPECT_TRUE(section->isHidden());
    dialog->set_setting_rows_visible({"collision_enabled"}, true, "test");
    EXPECT_FALSE(section->isHidden());
    // Missing rows are skipped quietly.
    dialog->set_setting_rows_visible({"no_such_row"}, false);
}

TEST_F(SettingsDialogTest, MenuActionsFollowTheFormAndTheRun) {
    const auto dialog = open({{"quick_launch_apps", Json::array()}});
    EXPECT_EQ(dialog->menu_available_actions.count("chat"), 0u);
    EXPECT_EQ(dialog->menu_available_actions.count("proactive_screen"), 0u);
    EXPECT_EQ(dialog->menu_enabled_actions.count("quick_launch"), 0u);
    EXPECT_EQ(dialog->menu_enabled_actions.count("dozedeviv"), 1u);
    dialog->quick_launch_editor->add_default_browser();
    EXPECT_EQ(dialog->menu_enabled_actions.count("quick_launch"), 1u);
    dialog->control<ToggleSwitch>("egg_enabled_check")->setChecked(false);
    EXPECT_EQ(dialog->menu_enabled_actions.count("dozedeviv"), 0u);
    EXPECT_FALSE(shown(*dialog, "egg_title"));

    const auto with_ai = open(Json::object(), true);
    EXPECT_EQ(with_ai->menu_available_actions.count("chat"), 1u);
    EXPECT_EQ(with_ai->menu_available_actions.count("proactive_screen"), 0u);
}

TEST_F(SettingsDialogTest, ThemeFillsTheAccentAndKeepsLightTextReadable) {
    for (const char* theme : {"light", "dark", "system"}) {
        EXPECT_FALSE(settings_stylesheet(theme).contains(SELECTION_ACCENT_TOKEN)) << theme;
    }
    test::DarkSystemPalette dark_system;
    EXPECT_TRUE(settings_theme_dark("system"));
    const QString light = settings_stylesheet("light");
    EXPECT_TRUE(light.contains("QToolButton { color: #202020; }"));
    EXPECT_FALSE(light.contains("#202024"));
    EXPECT_TRUE(settings_stylesheet("system").contains("QDialog { background: #202024"));

    const auto dialog = open({{"context_menu_appearance", {{"theme", "light"}}}});
    EXPECT_FALSE(dialog->property("settingsDark").toBool());
    auto* theme = dialog->control<ModernSelect>("menu_theme_select");
    theme->showPopup();
    ASSERT_NE(theme->popup(), nullptr);
    theme->popup()->hide();
    theme->setCurrentData(QStringLiteral("dark"));
    EXPECT_TRUE(dialog->property("settingsDark").toBool());
    EXPECT_EQ(theme->popup()->styleSheet(), theme->popupStyleSheet());
    EXPECT_TRUE(dialog->styleSheet().contains("#202024"));
}

TEST(SettingsPlacement, WindowGoesBesideThePetWhereItFits) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize window(800, 560);
    struct Case {
        QRect pet;
        std::optional<QPoint> at;
    };
    const Case cases[] = {
        {QRect(100, 100, 300, 300), QPoint(411, 100)},   // right
        {QRect(1500, 100, 300, 300), QPoint(688, 100)},  // left
        {QRect(0, 0, 1900, 300), QPoint(0, 311)},        // below
        {QRect(0, 700, 1900, 300), QPoint(0, 128)},      // above
        {QRect(0, 300, 1900, 400), std::nullopt},        // nowhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(place_away_from(c.pet, window, screen), c.at);
    }
}

TEST_F(SettingsDialogTest, ClearSpawnedPetsWritesTheCommandForAllPets) {
    const auto dialog = open();
    dialog->control<QPushButton>("clear_spawned_pets_btn")->click();
    const auto claimed = pet::command_queue::claim_command(dialog->config->dir());
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ((*claimed)["command"], pet::command_queue::CMD_EXIT_SPAWNED_PETS);
    EXPECT_TRUE((*claimed)["target"].is_null());
}

TEST_F(SettingsDialogTest, AgentSoundSwitchSavesAtOnceKeepingTheRestOfItsRecord) {
    const auto dialog = open({{"agent_link", {{"sound_enabled", false}, {"sound_volume", 0.3}}}});
    dialog->control<ToggleSwitch>("agent_sound_check")->setChecked(true);
    Config on_disk(data_.config_home(), std::string());
    const Json record = on_disk.get("agent_link");
    EXPECT_EQ(record["sound_enabled"], true);
    EXPECT_DOUBLE_EQ(record["sound_volume"].get<double>(), 0.3);
}

TEST(DialogueHints, ListParametersAndConditionalOnes) {
    EXPECT_EQ(dialogue_params_hint("bridge.install.failed"),
              "{name}（Agent 名称）、{detail}（错误详情）");
    EXPECT_EQ(dialogue_params_hint("balance.loading"), "");
    EXPECT_EQ(dialogue_params_hint("llm_error.api"), "");
    EXPECT_TRUE(
        dialogue_params_hint("approval.tool")
            .endsWith("；其中 {toolName}、{sessionName}、{projectName} 仅在上游记录提供时可用"));
    EXPECT_EQ(dialogue_label("bridge.unknown"), "bridge.unknown");
    EXPECT_EQ(dialogue_label("done.success"), "任务完成");
}

TEST_F(SettingsDialogTest, DialogueScopesKeepTheirOwnTextsAndHidePublicEvents) {
    const auto dialog = open({{"dialogue_phrases", {{"start", Json::array({"开工啦", "走起"})}}}});
    DialoguePhraseControls& d = *dialog->dialogue;
    ASSERT_EQ(d.phrase_edits.size(), pet::phrases::phrase_keys().size());
    EXPECT_EQ(d.phrase_edits.at("start")->toPlainText(), "开工啦\n走起");
    EXPECT_EQ(row(*dialog, "dialogue_balance.loading")->hint_label->text(),
              "留空则使用基础模式台词。可用参数：无");
    d.phrase_edits.at("start")->setPlainText("改过的");
    d.scope_select->setCurrentData(QStringLiteral("claude"));
    EXPECT_EQ(d.phrase_edits.at("start")->toPlainText(), "");
    for (const char* key :
         {"balance.loading", "balance.result", "bridge.install.pending", "bridge.install.success",
          "bridge.install.failed", "bridge.uninstall.failed", "bridge.unknown"}) {
        EXPECT_FALSE(shown(*dialog, QStringLiteral("dialogue_") + key)) << key;
    }
    EXPECT_TRUE(shown(*dialog, "dialogue_start"));
    d.phrase_edits.at("start")->setPlainText("Claude 专属");
    d.scope_select->setCurrentData(QString());
    EXPECT_EQ(d.phrase_edits.at("start")->toPlainText(), "改过的");
    EXPECT_TRUE(shown(*dialog, "dialogue_balance.loading"));
    EXPECT_EQ(d.scope_values("claude"), (Json{{"start", Json::array({"Claude 专属"})}}));
}

TEST_F(SettingsDialogTest, DialogueTemplateRoundTripsThroughTheClipboard) {
    pet::test::ScriptedDialogs answers;
    pet::dialogs::ScopedDialogPresenter scoped(answers);
    const auto dialog =
        open({{"dialogue_mode", "custom"},
              {"dialogue_phrases",
               {{"start", "开始"}, {"done.success", Json::array({"好了", "完成"})}}}});
    DialoguePhraseControls& d = *dialog->dialogue;
    // The export carries the events, not the phrases: fill it as a user
    // would from what the editors show.
    ASSERT_TRUE(d.export_template());
    Json document = Json::parse(QGuiApplication::clipboard()->text().toStdString());
    EXPECT_EQ(document["template"].get<std::string>().rfind("persona-phrases/", 0), 0u);
    std::map<std::string, QString> before;
    for (const auto& [key, edit] : d.phrase_edits) {
        before[key] = edit->toPlainText();
        Json lines = Json::array();
        for (const QString& line : edit->toPlainText().split('\n', Qt::SkipEmptyParts)) {
            lines.push_back(line.toStdString());
        }
        document["phrases"][key] = lines;
    }
    for (auto& [key, edit] : d.phrase_edits) {
        edit->setPlainText("scratch");
    }
    d.import_edit->setPlainText(QString::fromStdString(document.dump()));
    ASSERT_TRUE(d.import_template_json());
    for (const auto& [key, edit] : d.phrase_edits) {
        EXPECT_EQ(edit->toPlainText(), before[key]) << key;
    }
    EXPECT_TRUE(d.import_edit->toPlainText().isEmpty());

    struct Bad {
        const char* text;
        const char* message;
    };
    const std::string oversized =
        Json{{"phrases", {{"start", std::string(3 * 1024 * 1024, 'p')}}}}.dump();
    for (const Bad& bad :
         {Bad{"", "请先粘贴 JSON 模板。"}, Bad{"[1]", "JSON 模板无效：模板根节点必须是 JSON 对象"},
          Bad{oversized.c_str(), "JSON 模板无效：模板超过 2 MB，未导入"},
          Bad{R"({"template":"other/v1","phrases":{}})",
              "JSON 模板无效：不是兼容的 persona-phrases 模板"},
          Bad{R"({"phrases":3})", "JSON 模板无效：模板缺少 phrases 对象"}}) {
        d.phrase_edits.at("start")->setPlainText("留着");
        d.import_edit->setPlainText(bad.text);
        EXPECT_FALSE(d.import_template_json());
        EXPECT_EQ(answers.boxes.back().text, QString::fromUtf8(bad.message));
        EXPECT_EQ(d.phrase_edits.at("start")->toPlainText(), "留着");
    }
    d.import_edit->setPlainText(R"({"template":"persona-phrases/v9","phrases":{"start":null}})");
    EXPECT_TRUE(d.import_template_json());
    EXPECT_EQ(d.phrase_edits.at("start")->toPlainText(), "留着");
    EXPECT_EQ(d.phrase_edits.at("done.success")->toPlainText(), "");
}

}  // namespace
}  // namespace pet::settings
