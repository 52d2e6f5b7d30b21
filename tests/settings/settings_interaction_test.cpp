// The interaction domain on a temporary data folder: which rows the
// switches show, what its save stores, the click-sound switch that writes
// at once and the sound preview through a fake player, the tabs a feature
// set gives, the per-animation click lines, and the hotkey recorders fed
// real key events.
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <filesystem>
#include <memory>

#include "pet/base/data_dir.h"
#include "pet/base/hotkey_text.h"
#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/media/catalogue.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/settings/click_sound_pack_picker.h"
#include "pet/settings/click_sound_standin.h"
#include "pet/settings/click_talk_dialog.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_hotkeys.h"
#include "pet/settings/settings_interaction.h"
#include "pet/settings/settings_tab_container.h"
#include "pet/settings/toggle_switch.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::get_json;

constexpr int SLOT = 2;

class FakeClickSound final : public ClickSoundPort {
  public:
    QStringList files;
    std::vector<std::pair<QString, double>> played;
    std::vector<Json> warmed;
    QStringList click_sound_candidates(const Json&, const QString&) override { return files; }
    bool play_sound(const QString& path, double volume) override {
        played.emplace_back(path, volume);
        return true;
    }
    void warm_click_sound_effects(const Json& pack, const QString&) override {
        warmed.push_back(pack);
    }
};

class SettingsInteractionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pet::phrases::load_builtin_presets(); }
    void SetUp() override {
        ASSERT_TRUE(pet::write_profile_settings(dir(), SLOT, Json{{"scale", 0.72}}, {}).ok());
    }
    void TearDown() override { pet::features::reset_snapshot_for_tests(); }

    fs::path dir() const { return data_.config_home() / pet::app_folder_name(); }
    fs::path slot_file() const { return pet::slot_profile_path(dir(), SLOT); }

    // The window of slot 2 over `main` written into the main configuration.
    std::unique_ptr<ModernSettingsDialog> open(const Json& main = Json::object(),
                                               bool hotkeys = false) {
        {
            Config config(data_.config_home(), std::string());
            EXPECT_TRUE(config.save());
        }
        // As another writer left them, past the store's cleaning.
        Json stored = get_json(dir() / "config.json");
        if (main.is_object()) {
            stored.update(main);
        }
        pet::testing::put_json(dir() / "config.json", stored);
        auto config = std::make_shared<Config>(data_.config_home(), "slot-2");
        SettingsDialogOptions options;
        options.include_ai = true;
        options.rows = linux_row_context(true, true, {});
        options.click_sound = sound_;
        options.hotkeys_supported = hotkeys;
        auto dialog = std::make_unique<ModernSettingsDialog>(config, nullptr, options);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        return dialog;
    }
    static SettingRow* row(const QWidget& dialog, const QString& key) {
        return dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
    }
    static void set_checked(ModernSettingsDialog& dialog, const char* toggle, bool on) {
        auto* control = dialog.control<ToggleSwitch>(toggle);
        ASSERT_NE(control, nullptr) << toggle;
        control->setChecked(on);
    }

    pet::testing::TempDataDir data_;
    std::shared_ptr<FakeClickSound> sound_ = std::make_shared<FakeClickSound>();
};

TEST_F(SettingsInteractionTest, TheSelfTalkSwitchesShowTheRowsTheirChainsRead) {
    auto dialog = open();
    const QStringList content = {"self_talk_duration", "self_talk_texts", "self_talk_images",
                                 "self_talk_image_chance"};
    const QStringList rhythm = {"self_talk_min", "self_talk_max", "self_talk_image_scale"};
    const QStringList click_only = {"click_self_talk_speak", "click_self_talk_precache",
                                    "click_talk_bindings"};
    struct Case {
        bool periodic;
        bool on_click;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}}) {
        set_checked(*dialog, "self_talk_check", c.periodic);
        set_checked(*dialog, "click_self_talk_check", c.on_click);
        const auto shown = [&](const QString& key) {
            SettingRow* r = row(*dialog, key);
            EXPECT_NE(r, nullptr) << key.toStdString();
            return r && !r->isHidden();
        };
        for (const QString& key : content) {
            EXPECT_EQ(shown(key), c.periodic || c.on_click)
                << key.toStdString() << " " << c.periodic << c.on_click;
        }
        for (const QString& key : rhythm) {
            EXPECT_EQ(shown(key), c.periodic) << key.toStdString() << " " << c.on_click;
        }
        for (const QString& key : click_only) {
            EXPECT_EQ(shown(key), c.on_click) << key.toStdString();
        }
    }
    set_checked(*dialog, "click_sound_check", false);
    EXPECT_TRUE(row(*dialog, "click_sound_volume")->isHidden());
    set_checked(*dialog, "golden_spin_click_check", true);
    EXPECT_FALSE(row(*dialog, "golden_spin_direct")->isHidden());
}

TEST_F(SettingsInteractionTest, SaveOrdersTheIntervalsAndCleansTheLines) {
    auto dialog = open();
    dialog->control<QDoubleSpinBox>("min_spin")->setValue(90);
    dialog->control<QDoubleSpinBox>("max_spin")->setValue(30);
    auto* texts = dialog->control<QPlainTextEdit>("texts_edit");
    ASSERT_NE(texts, nullptr);
    // Characters outside the basic plane count once each.
    const QString long_line = QString(QStringLiteral("😀")).repeated(150);
    texts->setPlainText("  \n" + long_line + "\n  短句  \n");
    ASSERT_TRUE(dialog->write_config());
    Json slot = get_json(slot_file());
    EXPECT_EQ(slot["self_talk_min_interval"], 30.0);
    EXPECT_EQ(slot["self_talk_max_interval"], 90.0);
    ASSERT_EQ(slot["self_talk_texts"].size(), 2u);
    EXPECT_EQ(QString::fromStdString(slot["self_talk_texts"][0].get<std::string>()),
              QString(QStringLiteral("😀")).repeated(120));
    EXPECT_EQ(slot["self_talk_texts"][1], "短句");

    auto again = open();
    again->control<QPlainTextEdit>("texts_edit")->setPlainText(" \n\n");
    ASSERT_TRUE(again->write_config());
    slot = get_json(slot_file());
    EXPECT_EQ(slot["self_talk_texts"], self_talk_texts_from(QString()));
    EXPECT_EQ(slot["self_talk_texts"].size(), 5u);
}

TEST_F(SettingsInteractionTest, TheTabsFollowTheFeaturesThatRun) {
    pet::features::freeze({"divination", "chat"});
    auto dialog = open();
    SettingsTabContainer* interaction = nullptr;
    for (auto* candidate : dialog->findChildren<SettingsTabContainer*>()) {
        if (candidate->keys().contains("self_talk")) {
            interaction = candidate;
        }
    }
    ASSERT_NE(interaction, nullptr);
    EXPECT_EQ(interaction->labels(), (QStringList{"点击与音效", "自言自语", "趣味", "快捷键"}));
    EXPECT_EQ(interaction->keys(), (QStringList{"click", "self_talk", "divination", "hotkeys"}));
    // Without the island the balance row is not offered; without voice
    // neither are the spoken lines.
    EXPECT_EQ(row(*dialog, "click_balance"), nullptr);
    EXPECT_EQ(row(*dialog, "click_self_talk_speak"), nullptr);
    EXPECT_NE(row(*dialog, "mouse_through"), nullptr);
    EXPECT_TRUE(dialog->leftover_rows.empty());
}

TEST_F(SettingsInteractionTest, TheClickSoundSwitchWritesThePetsProfileAtOnce) {
    auto dialog = open();
    set_checked(*dialog, "click_sound_check", false);
    EXPECT_EQ(get_json(slot_file())["click_sound_enabled"], false);
    EXPECT_TRUE(sound_->warmed.empty());
    set_checked(*dialog, "click_sound_check", true);
    EXPECT_EQ(get_json(slot_file())["click_sound_enabled"], true);
    EXPECT_EQ(sound_->warmed.size(), 1u);

    // A new pack saved with the sound on is made ready too.
    dialog->control<ClickSoundPackPicker>("click_sound_picker")
        ->set_pack(Json{{"kind", "builtin"}, {"id", "duck"}});
    ASSERT_TRUE(dialog->write_config());
    ASSERT_EQ(sound_->warmed.size(), 2u);
    EXPECT_EQ(sound_->warmed[1]["id"], "duck");
}

TEST_F(SettingsInteractionTest, PreviewPlaysAFileOfThePickedPackAtTheBoxVolume) {
    sound_->files = {"/sounds/a.wav", "/sounds/b.wav"};
    auto dialog = open();
    dialog->control<QSpinBox>("click_sound_volume_spin")->setValue(40);
    QTest::mouseClick(dialog->control<QPushButton>("click_sound_preview_btn"), Qt::LeftButton);
    ASSERT_EQ(sound_->played.size(), 1u);
    EXPECT_TRUE(sound_->files.contains(sound_->played[0].first));
    EXPECT_DOUBLE_EQ(sound_->played[0].second, 0.4);
    // Nothing was saved by listening.
    EXPECT_FALSE(get_json(slot_file()).contains("click_sound_volume"));
}

// --- hotkeys ---------------------------------------------------------------

struct Press {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* recorded;
};

TEST(HotkeyRecorderTest, KeyEventsRecordTheCanonicalChordOrAreRefused) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Press presses[] = {
        {"lone P", Qt::Key_P, Qt::NoModifier, ""},
        {"shift ctrl P", Qt::Key_P, Qt::ShiftModifier | Qt::ControlModifier, "Ctrl+Shift+P"},
        {"keypad 5", Qt::Key_5, ctrl | Qt::KeypadModifier, "Ctrl+num5"},
        {"main-row 5", Qt::Key_5, ctrl, "Ctrl+5"},
        {"keypad plus", Qt::Key_Plus, ctrl | Qt::KeypadModifier, "Ctrl+numplus"},
        {"keypad multiply", Qt::Key_Asterisk, ctrl | Qt::KeypadModifier, "Ctrl+num*"},
        {"F13", Qt::Key_F13, Qt::AltModifier, "Alt+F13"},
        {"super", Qt::Key_Home, Qt::MetaModifier, "Win+Home"},
        {"media key", Qt::Key_VolumeUp, ctrl, ""},
        {"plus off the keypad", Qt::Key_Plus, ctrl, ""},
    };
    for (const Press& press : presses) {
        HotkeyRecorder recorder("Ctrl+Alt+Q");
        recorder.show();
        QTest::keyClick(&recorder, press.key, press.modifiers);
        EXPECT_EQ(recorder.recorded(), QString::fromUtf8(press.recorded)) << press.name;
        EXPECT_EQ(chord_to_text(recorder.keySequence()), QString::fromUtf8(press.recorded))
            << press.name;
        EXPECT_EQ(recorder.toolTip().isEmpty(), *press.recorded != '\0') << press.name;
        EXPECT_EQ(recorder.findChild<QLineEdit*>()->placeholderText(), "未设置") << press.name;
    }
}

TEST(HotkeyRecorderTest, ModifiersPressedOneByOneWaitForTheKey) {
    HotkeyRecorder recorder("");
    recorder.show();
    QTest::keyPress(&recorder, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(&recorder, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(recorder.recorded(), "");
    EXPECT_TRUE(recorder.toolTip().isEmpty());
    QTest::keyClick(&recorder, Qt::Key_P, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(recorder.recorded(), "Ctrl+Shift+P");
}

TEST(HotkeyRecorderTest, EveryKeyNameSurvivesTheWayToAChordAndBack) {
    QStringList names;
    for (char c = 'A'; c <= 'Z'; ++c) {
        names << QString(QChar(c));
    }
    for (int i = 0; i <= 9; ++i) {
        names << QString::number(i) << QStringLiteral("num%1").arg(i);
    }
    for (int i = 1; i <= 24; ++i) {
        names << QStringLiteral("F%1").arg(i);
    }
    names << "Space"
          << "Tab"
          << "Enter"
          << "Esc"
          << "Backspace"
          << "Insert"
          << "Delete"
          << "Home"
          << "End"
          << "PageUp"
          << "PageDown"
          << "Left"
          << "Up"
          << "Right"
          << "Down"
          << "PrintScreen"
          << "Pause"
          << "CapsLock"
          << "NumLock"
          << "ScrollLock"
          << "num*"
          << "numplus"
          << "num-"
          << "num."
          << "num/";
    for (const QString& name : names) {
        for (const QString& mods :
             {QStringLiteral("Ctrl+"), QStringLiteral("Ctrl+Alt+Shift+Win+")}) {
            const QString text = mods + name;
            ASSERT_EQ(pet::hotkeys::normalize(text), text);
            EXPECT_EQ(chord_to_text(text_to_sequence(text)), text);
        }
    }
    EXPECT_TRUE(text_to_sequence("P").isEmpty());
    EXPECT_TRUE(text_to_sequence("Ctrl+Nope").isEmpty());
}

TEST_F(SettingsInteractionTest, HotkeyRowsShowStoredChordsAndSaveOnlyWhatChanged) {
    auto dialog =
        open({{"hotkey_look_screen", "ctrl + alt + p"}, {"hotkey_screen_capture", "P"}}, true);
    auto* look = dialog->findChild<HotkeyRecorder*>("hotkeyEdit_look_screen");
    auto* chat = dialog->findChild<HotkeyRecorder*>("hotkeyEdit_open_chat");
    auto* capture = dialog->findChild<HotkeyRecorder*>("hotkeyEdit_screen_capture");
    ASSERT_TRUE(look && chat && capture);
    EXPECT_EQ(chord_to_text(look->keySequence()), "Ctrl+Alt+P");
    EXPECT_TRUE(capture->keySequence().isEmpty());
    auto* field = capture->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "未设置");
    EXPECT_TRUE(row(*dialog, "hotkey_open_chat")->hint_label->text().contains("已被其他程序占用"));
    EXPECT_TRUE(chat->isEnabled());

    QTest::keyClick(chat, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(dialog->write_config());
    Json main = get_json(dir() / "config.json");
    EXPECT_EQ(main["hotkey_open_chat"], "Ctrl+Shift+P");
    // The store spells every binding its one way when it saves; the page
    // only sets the chord the user changed.
    EXPECT_EQ(main["hotkey_look_screen"], "Ctrl+Alt+P");
    EXPECT_EQ(main["hotkey_screen_capture"], "");

    auto again = open({}, true);
    QTest::mouseClick(again->findChild<QPushButton*>("hotkeyClear_open_chat"), Qt::LeftButton);
    ASSERT_TRUE(again->write_config());
    EXPECT_EQ(get_json(dir() / "config.json")["hotkey_open_chat"], "");
}

TEST_F(SettingsInteractionTest, WithoutADesktopGrabTheRecordersAreDisabledAndSaySo) {
    auto dialog = open();
    auto* chat = dialog->findChild<HotkeyRecorder*>("hotkeyEdit_open_chat");
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(chat->isEnabled());
    EXPECT_TRUE(row(*dialog, "hotkey_open_chat")->hint_label->text().contains("当前系统不支持"));
}

// --- click lines per animation ---------------------------------------------

TEST_F(SettingsInteractionTest, TheBindingsDialogStoresEachAnimationsLines) {
    {
        Config config(data_.config_home(), std::string());
        config.set_click_talk_bindings("vurodadu", Json{{"c", {"旧的"}}});
    }
    auto config = std::make_shared<Config>(data_.config_home(), std::string());
    ClickTalkBindingsDialog dialog(config, {"a", "b", "c"});
    ASSERT_EQ(dialog.names->currentRow(), 0);
    dialog.editor->setPlainText(" 你好 \n\n再见");
    dialog.names->setCurrentRow(1);
    EXPECT_TRUE(dialog.editor->toPlainText().isEmpty());
    QStringList sixty;
    for (int i = 0; i < 60; ++i) {
        sixty << QStringLiteral("第%1句").arg(i);
    }
    dialog.editor->setPlainText(sixty.join('\n'));
    dialog.names->setCurrentRow(2);
    EXPECT_EQ(dialog.editor->toPlainText(), "旧的");
    dialog.editor->clear();
    QTest::mouseClick(dialog.save_button, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // Written at once, without the settings window's save.
    const Json stored = Config(data_.config_home(), std::string()).click_talk_bindings("vurodadu");
    EXPECT_EQ(stored["a"], Json({"你好", "再见"}));
    ASSERT_EQ(stored["b"].size(), 50u);
    EXPECT_EQ(stored["b"][49], "第49句");
    EXPECT_FALSE(stored.contains("c"));
}

TEST_F(SettingsInteractionTest, TheBindingsButtonOpensTheDialogOverTheWindow) {
    auto dialog = open({{"click_show_self_talk", true}});
    auto* button = dialog->findChild<QPushButton*>("clickTalkBindingsButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    auto* bindings = dialog->findChild<ClickTalkBindingsDialog*>();
    ASSERT_NE(bindings, nullptr);
    EXPECT_TRUE(bindings->isVisible());
    EXPECT_EQ(bindings->windowTitle(), "点击动画台词绑定");
    bindings->reject();
}

TEST(ClickNamesTest, TheClickFolderGivesItsStemsElseTheBuiltInNames) {
    pet::testing::TempDataDir data;
    const fs::path folder = data.config_home() / "click";
    fs::create_directories(folder);
    for (const char* name : {"a.webm", "b.gif", "a.gif", "notes.txt"}) {
        pet::testing::put_text(folder / name, "x");
    }
    EXPECT_EQ(click_names_in(folder), (QStringList{"a", "b"}));
    QStringList built_in;
    for (const std::string_view name : pet::media::CLICKS) {
        built_in << QString::fromUtf8(name.data(), int(name.size()));
    }
    EXPECT_EQ(click_names_in(data.config_home() / "missing"), built_in);
}

}  // namespace
}  // namespace pet::settings
