// Writing the settings form back on a temporary data folder: each key to
// its own file, only what the user changed, one save; the close gate's
// three outcomes and its texts; whole resets and the commands they leave
// for the pet process.
#include <gtest/gtest.h>

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>

#include "pet/base/data_dir.h"
#include "pet/base/json_state_files.h"
#include "pet/config/config.h"
#include "pet/config/slot_routed_config.h"
#include "pet/coordination/settings_command_queue.h"
#include "pet/menu/menu_services.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/profiles/per_pet_reset.h"
#include "pet/profiles/slot_profile_store.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/settings_menu_layout_editor.h"
#include "pet/settings/settings_reset.h"
#include "pet/settings/settings_save_gate.h"
#include "pet/settings/toggle_switch.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/slot_test_files.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using pet::testing::get_json;
using pet::testing::put_text;

constexpr int SLOT = 3;
constexpr int DISCARD = 1;

class FakeAutostart final : public pet::menu::AutostartPort {
  public:
    bool entry = false;
    bool refuse = false;
    int writes = 0;
    bool is_enabled() override { return entry; }
    bool set_enabled(bool on) override {
        ++writes;
        if (refuse) {
            return false;
        }
        entry = on;
        return true;
    }
};

// The keys whose values differ between two stored objects.
std::set<std::string> changed_keys(const Json& before, const Json& after) {
    std::set<std::string> keys;
    for (const auto& [key, value] : after.items()) {
        if (!before.contains(key) || before[key] != value) {
            keys.insert(key);
        }
    }
    for (const auto& [key, value] : before.items()) {
        if (!after.contains(key)) {
            keys.insert(key);
        }
    }
    return keys;
}

// The commands waiting in the settings command queue.
Json queued_commands(const fs::path& dir) {
    const Json doc = get_json(pet::command_queue::command_path(dir));
    if (doc.is_null()) {
        return Json::array();
    }
    return doc.contains("pending") ? doc["pending"] : Json::array({doc});
}

class SettingsFormWriteTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pet::phrases::load_builtin_presets(); }

    void SetUp() override {
        store_ = std::make_shared<pet::testing::FakeCredentialStore>();
        presenter_ = std::make_unique<pet::dialogs::ScopedDialogPresenter>(boxes);
        // A main configuration and slot 3's profile, as a running set of
        // pets leaves them.
        Config main(data_.config_home(), std::string(), store_);
        main.set("on_top", true);
        main.set("no_move", false);
        ASSERT_TRUE(main.save());
        pet::SettingsWriteOptions customised;
        customised.user_customized = true;
        ASSERT_TRUE(
            pet::write_profile_settings(dir(), SLOT, Json{{"scale", 0.72}}, customised).ok());
    }

    fs::path dir() const { return data_.config_home() / pet::app_folder_name(); }
    fs::path main_file() const { return dir() / "config.json"; }
    fs::path slot_file() const { return pet::slot_profile_path(dir(), SLOT); }

    std::unique_ptr<ModernSettingsDialog> open(const std::string& identity = "slot-3",
                                               SettingsDialogOptions options = {}) {
        auto config = std::make_shared<Config>(data_.config_home(), identity, store_);
        options.include_ai = false;
        options.rows = linux_row_context(false, false, {});
        if (!options.autostart) {
            options.autostart = autostart_;
        }
        auto dialog = std::make_unique<ModernSettingsDialog>(config, nullptr, options);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        return dialog;
    }

    static void choose(ModernSettingsDialog& dialog, const char* select, const QVariant& data) {
        auto* control = dialog.control<ModernSelect>(select);
        ASSERT_NE(control, nullptr) << select;
        control->setCurrentData(data);
    }
    static void flip(ModernSettingsDialog& dialog, const char* toggle) {
        auto* control = dialog.control<ToggleSwitch>(toggle);
        ASSERT_NE(control, nullptr) << toggle;
        control->setChecked(!control->isChecked());
    }

    pet::testing::TempDataDir data_;
    std::shared_ptr<pet::testing::FakeCredentialStore> store_;
    std::shared_ptr<FakeAutostart> autostart_ = std::make_shared<FakeAutostart>();
    pet::test::ScriptedDialogs boxes;
    std::unique_ptr<pet::dialogs::ScopedDialogPresenter> presenter_;
};

TEST_F(SettingsFormWriteTest, EachChangedKeyReachesItsOwnFileAndNothingElseMoves) {
    const Json main_before = get_json(main_file());
    const Json slot_before = get_json(slot_file());
    auto dialog = open();

    choose(*dialog, "scale_combo", 1.0);
    flip(*dialog, "on_top_check");
    // While the window is open the pet's menu turns "don't move" on; the
    // form never touched that switch, so the close must not turn it back.
    {
        Config pet_menu(data_.config_home(), std::string(), store_);
        pet_menu.set("no_move", true);
        ASSERT_TRUE(pet_menu.save());
    }

    EXPECT_TRUE(dialog->close());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(boxes.boxes.empty());

    const Json slot_after = get_json(slot_file());
    EXPECT_EQ(changed_keys(slot_before, slot_after), std::set<std::string>{"scale"});
    EXPECT_DOUBLE_EQ(slot_after["scale"].get<double>(), 1.0);
    EXPECT_EQ(slot_after["user_customized"], true);
    const Json main_after = get_json(main_file());
    EXPECT_EQ(changed_keys(main_before, main_after), (std::set<std::string>{"on_top", "no_move"}));
    EXPECT_EQ(main_after["on_top"], false);
    EXPECT_EQ(main_after["no_move"], true);
}

// Counts the saves of a plain configuration; a page step may fail.
class CountingConfig final : public ConfigView {
  public:
    explicit CountingConfig(std::shared_ptr<Config> inner) : inner_(std::move(inner)) {}
    int saves = 0;
    const fs::path& dir() const override { return inner_->dir(); }
    const std::string& instance_id() const override { return inner_->instance_id(); }
    const fs::path& path() const override { return inner_->path(); }
    bool reload() override { return inner_->reload(); }
    bool has_local_changes() const override { return inner_->has_local_changes(); }
    std::pair<bool, std::string> discard_unsaved_drafts() override {
        return inner_->discard_unsaved_drafts();
    }
    bool reset_to_defaults() override { return inner_->reset_to_defaults(); }
    Json get(std::string_view key, const Json& fallback) const override {
        return inner_->get(key, fallback);
    }
    bool contains(std::string_view key) const override { return inner_->contains(key); }
    void set(std::string_view key, Json value) override { inner_->set(key, std::move(value)); }
    bool save() override {
        ++saves;
        return inner_->save();
    }
    Json data() const override { return inner_->data(); }
    std::string character_alias(std::string_view id) const override {
        return inner_->character_alias(id);
    }
    void set_character_alias(std::string_view id, std::string_view name) override {
        inner_->set_character_alias(id, name);
    }
    std::string character_display_name(std::string_view id) const override {
        return inner_->character_display_name(id);
    }
    Json character_profile(std::string_view id) const override {
        return inner_->character_profile(id);
    }
    Json click_talk_bindings(std::string_view id) const override {
        return inner_->click_talk_bindings(id);
    }
    Json click_talk_texts_for(std::string_view id, std::string_view action) const override {
        return inner_->click_talk_texts_for(id, action);
    }
    void set_click_talk_bindings(std::string_view id, const Json& bindings) override {
        inner_->set_click_talk_bindings(id, bindings);
    }
    chat::ChatSettings chat_settings() const override { return inner_->chat_settings(); }
    void set_chat_settings(const chat::ChatSettings& settings) override {
        inner_->set_chat_settings(settings);
    }
    std::string resolve_api_key(const chat::ProviderConfig& provider) const override {
        return inner_->resolve_api_key(provider);
    }

  private:
    std::shared_ptr<Config> inner_;
};

TEST_F(SettingsFormWriteTest, OneCloseSavesOnceAndAFailingPageStepLeavesTheDiskAlone) {
    auto counting = std::make_shared<CountingConfig>(
        std::make_shared<Config>(data_.config_home(), std::string("elsewhere"), store_));
    SettingsDialogOptions options;
    options.rows = linux_row_context(false, false, {});
    ModernSettingsDialog dialog(counting, nullptr, options);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    ASSERT_EQ(dialog.config, counting);  // an unrouted configuration
    flip(dialog, "on_top_check");

    // A page step sets, then fails before the end: nothing was saved yet.
    dialog.page_steps[STEP_HOTKEYS] = [](FormStepView& view) {
        view.set("hotkey_open_chat", "Ctrl+Alt+C");
        throw std::runtime_error("hotkey page broke");
    };
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(counting->saves, 0);
    EXPECT_FALSE(fs::exists(counting->path()));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "保存失败");
    EXPECT_EQ(boxes.boxes[0].text,
              "保存时出现未预期的错误，改动可能没有完整写入，也可能一项都没写。");
    EXPECT_TRUE(boxes.boxes[0].informative.contains("无法确认"));

    // With the step mended, the X closes through the gate twice (the base
    // handling rejects) and the configuration is saved exactly once.
    dialog.page_steps[STEP_HOTKEYS] = [](FormStepView& view) {
        view.set("hotkey_open_chat", "Ctrl+Alt+C");
    };
    EXPECT_TRUE(dialog.close());
    EXPECT_EQ(counting->saves, 1);
    const Json written = get_json(counting->path());
    EXPECT_EQ(written["on_top"], false);
    EXPECT_EQ(written["hotkey_open_chat"], "Ctrl+Alt+C");
}

TEST_F(SettingsFormWriteTest,
       AStaleGenerationKeepsTheEditsOrDiscardsThemButNeverTouchesTheProfile) {
    auto dialog = open();
    choose(*dialog, "scale_combo", 1.0);
    // The pet is spawned again (its profile rebuilt) while the window is open.
    ASSERT_TRUE(pet::reset_slot_profile(dir(), SLOT).ok());
    const std::string respawned = pet::testing::get_json(slot_file()).dump();

    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const auto& box = boxes.boxes[0];
    EXPECT_EQ(box.title, "设置未保存：这只桌宠已重新生成");
    EXPECT_EQ(box.text,
              "这只桌宠已被重新生成（或它的设置已在别处更新），本窗口里的改动属于上一代，"
              "没有写入它的档案。");
    EXPECT_EQ(box.informative,
              "关闭本窗口后重新打开「桌宠设置」，看到的就是最新一代的设置。\n\n"
              "选择「继续编辑」则窗口保留原样，本次改动一个字节都不会丢；"
              "「放弃未保存的改动并关闭」只关窗口、不再写盘：本次改动一项都没写入。\n\n"
              "配置路径：" +
                  QString::fromStdString(slot_file().string()));
    ASSERT_EQ(box.buttons.size(), 2u);
    EXPECT_EQ(box.buttons[box.default_button].label, KEEP_LABEL);
    EXPECT_EQ(box.buttons[box.escape_button].label, KEEP_LABEL);
    EXPECT_EQ(box.buttons[1].label, DISCARD_LABEL);
    // The edit is still in the control for the next try.
    EXPECT_DOUBLE_EQ(dialog->control<ModernSelect>("scale_combo")->currentData().toDouble(), 1.0);

    boxes.box_answers.push_back(DISCARD);
    EXPECT_TRUE(dialog->close());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(pet::testing::get_json(slot_file()).dump(), respawned);
}

TEST_F(SettingsFormWriteTest, AFailedPerPetResetDoesNotLetTheOldFormWriteOverARespawnedPet) {
    auto dialog = open();
    choose(*dialog, "scale_combo", 1.0);
    // Respawned meanwhile, and the new profile is unreadable when the user
    // asks for a per-pet reset: the reset fails.
    ASSERT_TRUE(pet::reset_slot_profile(dir(), SLOT).ok());
    const std::string respawned = pet::testing::get_json(slot_file()).dump();
    put_text(slot_file(), "{broken");
    boxes.box_answers.push_back(0);  // confirm the reset
    EXPECT_FALSE(on_reset_clicked(*dialog));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].title, "恢复默认设置失败");
    EXPECT_TRUE(boxes.boxes[1].text.endsWith(QString::fromStdString(slot_file().string())));
    EXPECT_TRUE(dialog->isVisible());

    // The profile is repaired; the old form is still refused as stale.
    put_text(slot_file(), respawned);
    EXPECT_FALSE(dialog->close());
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[2].title, "设置未保存：这只桌宠已重新生成");
    EXPECT_EQ(pet::testing::get_json(slot_file()).dump(), respawned);
}

TEST_F(SettingsFormWriteTest, AtSessionEndAFailingWriteOpensNoBoxAndTheWindowCloses) {
    bool ending = false;
    SettingsDialogOptions options;
    options.session_ending = [&ending] { return ending; };
    auto dialog = open("slot-3", options);
    choose(*dialog, "scale_combo", 1.0);
    ASSERT_TRUE(pet::reset_slot_profile(dir(), SLOT).ok());
    flip(*dialog, "autostart_check");

    pet::testing::CapturedLog log;
    ending = true;
    EXPECT_TRUE(dialog->close());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(log.count_containing("会话结束：设置未能写入磁盘，本次不阻塞关机"), 1);
    // No autostart step on the way out.
    EXPECT_EQ(autostart_->writes, 0);
}

TEST_F(SettingsFormWriteTest, TheMenuLayoutIsStoredOnlyWhenItDiffersFromTheDefault) {
    // An action hidden in the tree is stored in a user document.
    {
        auto dialog = open();
        ASSERT_NE(dialog->menu_layout_editor, nullptr);
        QTreeWidgetItem* item = dialog->menu_layout_editor->item_for_action("character");
        ASSERT_NE(item, nullptr);
        item->setCheckState(0, Qt::Unchecked);
        EXPECT_TRUE(dialog->close());
    }
    const Json stored = get_json(main_file())["context_menu_layout"];
    ASSERT_TRUE(stored.is_object()) << stored.dump();
    EXPECT_EQ(stored["layout_id"], "user");
    bool hidden = false;
    for (const Json& node : stored["nodes"]) {
        hidden = hidden || (node["id"] == "character" && node["visible"] == false);
    }
    EXPECT_TRUE(hidden);

    // Back to the default layout: null, not a copy of it.
    {
        auto dialog = open();
        EXPECT_FALSE(dialog->menu_layout_editor->item_for_action("character")->checkState(0) ==
                     Qt::Checked);
        dialog->menu_layout_editor->reset_default();
        EXPECT_TRUE(dialog->close());
    }
    const Json after = get_json(main_file());
    EXPECT_TRUE(after.value("context_menu_layout", Json()).is_null()) << after.dump();
}

TEST_F(SettingsFormWriteTest, ALayoutTheMenuCannotUseIsRefusedAndNoFileChanges) {
    {
        Config main(data_.config_home(), std::string(), store_);
        main.set("context_menu_layout",
                 Json{{"schema_version", 1},
                      {"layout_id", "user"},
                      {"nodes", Json::array({Json{{"type", "action"}, {"id", "chat"}},
                                             Json{{"type", "action"}, {"id", "chat"}}})}});
        ASSERT_TRUE(main.save());
    }
    const std::string main_before = get_json(main_file()).dump();
    const std::string slot_before = get_json(slot_file()).dump();
    auto dialog = open();
    flip(*dialog, "on_top_check");
    choose(*dialog, "scale_combo", 1.0);

    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "菜单布局未保存");
    EXPECT_TRUE(boxes.boxes[0].text.contains("duplicate-action:chat"))
        << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(get_json(main_file()).dump(), main_before);
    EXPECT_EQ(get_json(slot_file()).dump(), slot_before);
}

TEST_F(SettingsFormWriteTest, TheAutostartSwitchTouchesTheEntryOnlyWhenTheUserFlippedIt) {
    autostart_->entry = false;
    {
        auto untouched = open();
        ASSERT_TRUE(untouched->close());
        EXPECT_EQ(autostart_->writes, 0);
    }
    auto dialog = open();
    flip(*dialog, "autostart_check");
    autostart_->refuse = true;
    EXPECT_TRUE(dialog->close());
    EXPECT_EQ(autostart_->writes, 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, "开机自启设置失败");
    EXPECT_EQ(get_json(main_file())["autostart_wanted"], true);
}

TEST_F(SettingsFormWriteTest, FailureBoxesNameWhatWasWritten) {
    struct Case {
        SaveFailure failure;
        QString title;
        QString note;
        bool path;
    };
    const auto failure = [](SaveFailureKind kind, bool slot_written, bool global_written) {
        SaveFailure out;
        out.kind = kind;
        out.path = "/p";
        out.slot_written = slot_written;
        out.global_written = global_written;
        return out;
    };
    const Case cases[] = {
        {failure(SaveFailureKind::StaleGeneration, false, true), "设置未保存：这只桌宠已重新生成",
         "本次已经写入的部分（全局设置）不会撤回。", true},
        {failure(SaveFailureKind::Disk, true, true), "保存失败",
         "（这只桌宠的独立设置、全局设置）不会撤回。", true},
        {layout_failure({"缺少 nodes", "未知动作 x"}), "菜单布局未保存", "一项都没写入。", false},
        {failure(SaveFailureKind::AutostartFailed, false, false), "开机自启未生效",
         "本次设置已经写入、不会撤回", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const SaveFailureBox box = build_save_failure_box(nullptr, c.failure);
        EXPECT_EQ(box.request.title, c.title);
        EXPECT_TRUE(box.request.informative.contains(c.note))
            << box.request.informative.toStdString();
        EXPECT_EQ(box.request.informative.contains("配置路径："), c.path);
    }
    EXPECT_EQ(
        build_save_failure_box(nullptr, layout_failure({"缺少 nodes", "未知动作 x"})).request.text,
        "菜单布局无效，本次改动没有保存：缺少 nodes、未知动作 x");
    EXPECT_TRUE(discard_unverified_copy("/p").endsWith("\n\n配置路径：/p"));
}

TEST_F(SettingsFormWriteTest, APerPetResetWritesItsSlotCommandAndClosesWithoutWritingTheForm) {
    auto dialog = open();
    ASSERT_NE(dialog->reset_global_defaults_btn, nullptr);
    EXPECT_EQ(dialog->reset_defaults_btn->text(), "重置本宠设置…");
    choose(*dialog, "scale_combo", 1.0);

    // Esc in the confirmation changes nothing.
    EXPECT_FALSE(on_reset_clicked(*dialog));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(boxes.boxes[0].buttons[boxes.boxes[0].escape_button].label, "取消");

    boxes.box_answers.push_back(0);
    dialog->reset_defaults_btn->click();
    EXPECT_FALSE(dialog->isVisible());
    const Json profile = get_json(slot_file());
    EXPECT_FALSE(profile.contains("scale"));  // the default, not the control's 1.0
    const Json queue = queued_commands(dir());
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0]["command"], "profile_reset");
    EXPECT_EQ(queue[0]["target"], SLOT);
    EXPECT_EQ(autostart_->writes, 0);
}

TEST_F(SettingsFormWriteTest, AGlobalResetKeepsKeysOutOfTheFileAndAsksEveryPetToRealign) {
    // An older version left a key in the clear in the file.
    Json stored = get_json(main_file());
    stored["on_top"] = false;
    stored["autostart_wanted"] = true;
    stored["chat"]["providers"]["my-proxy"] =
        Json{{"name", "自建代理"}, {"base_url", "http://proxy"}, {"api_key", "sk-clear-secret"}};
    put_text(main_file(), pet::json::dump(stored));
    autostart_->entry = true;

    auto dialog = open();
    boxes.box_answers.push_back(0);
    dialog->reset_global_defaults_btn->click();
    EXPECT_FALSE(dialog->isVisible());

    const std::string file = pet::testing::get_json(main_file()).dump();
    EXPECT_EQ(file.find("sk-clear-secret"), std::string::npos);
    const Json main = get_json(main_file());
    EXPECT_EQ(main["on_top"], true);
    // A custom provider survives as its name and its key reference only.
    const Json proxy = main["chat"]["providers"]["my-proxy"];
    EXPECT_EQ(proxy["name"], "自建代理");
    EXPECT_FALSE(proxy.contains("base_url"));
    EXPECT_TRUE(std::any_of(store_->entries.begin(), store_->entries.end(),
                            [](const auto& entry) { return entry.second == "sk-clear-secret"; }));
    // The default wants no autostart: the entry goes.
    EXPECT_FALSE(autostart_->entry);
    const Json queue = queued_commands(dir());
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0]["command"], "apply_settings_reset");
    EXPECT_TRUE(queue[0]["target"].is_null());
}

TEST(SettingsFormValues, DerivedValuesFollowTheirRules) {
    EXPECT_EQ(ordered_interval(600, 60), (std::pair<double, double>{60, 600}));
    EXPECT_EQ(self_talk_texts_from("  \n\t\n").size(), 5u);
    const Json cut = self_talk_texts_from(" a \n\n" + QString(150, QChar(u'字')));
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], "a");
    EXPECT_EQ(QString::fromStdString(cut[1].get<std::string>()).size(), 120);
    EXPECT_EQ(harness_target_from("desktop", false), "auto");
    EXPECT_EQ(harness_target_from("desktop", true), "desktop");
    EXPECT_EQ(harness_target_from("", true), "auto");
    const Json events = Json{{"idle", Json::array({"hi"})}};
    EXPECT_EQ(dialogue_phrases_from(events, Json::object(), Json::object()), events);
    EXPECT_EQ(dialogue_phrases_from(events, Json::object(), Json{{"global", Json::object()}}),
              (Json{{"global", events}, {"agents", Json::object()}}));
}

}  // namespace
}  // namespace pet::settings
