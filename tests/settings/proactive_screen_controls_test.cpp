// The proactive screen controls as they open from a stored record, with a
// screen-watch platform that says the watcher runs here and a foreground
// window the test chooses.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "pet/base/file_lock.h"
#include "pet/chat/proactive_memory.h"
#include "pet/chat/proactive_settings.h"
#include "pet/config/config.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/platform/screen_watch_platform.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/proactive_screen_controls.h"
#include "pet/settings/setting_row.h"
#include "pet/settings/toggle_switch.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/child_process.h"
#include "tests/support/poll_until.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::settings {
namespace {

using pet::json::Json;
using pet::platform::ForegroundWindow;

class FakeScreenWatch final : public pet::platform::ScreenWatchPlatform {
  public:
    bool supported = true;
    std::optional<ForegroundWindow> window;
    bool proactive_screen_supported() const override { return supported; }
    std::optional<ForegroundWindow> foreground_window() const override { return window; }
};

// The answers of the pick's question box, by its button order.
constexpr int BY_PROCESS = 0;
constexpr int BY_TITLE = 1;
constexpr int CANCEL = 2;

class ProactiveControlsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pet::phrases::load_builtin_presets(); }

    std::unique_ptr<ModernSettingsDialog> open(const Json& record, bool include_ai = true) {
        auto config = std::make_shared<Config>(data_.config_home(), std::string());
        config->set("proactive_screen", record);
        config->save();
        SettingsDialogOptions options;
        options.include_ai = include_ai;
        options.rows = linux_row_context(include_ai, include_ai, {});
        options.screen_watch = &platform_;
        auto dialog = std::make_unique<ModernSettingsDialog>(config, nullptr, options);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        return dialog;
    }
    static bool shown(const ModernSettingsDialog& dialog, const char* key) {
        auto* row = dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
        return row && !row->isHidden();
    }
    static QString cooldown_text(const ProactiveScreenControls& c) {
        return c.cooldown_spin->text() + " " + c.cooldown_unit->currentText();
    }

    pet::testing::TempDataDir data_;
    FakeScreenWatch platform_;
    pet::test::ScriptedDialogs dialogs_;
    pet::dialogs::ScopedDialogPresenter presenter_{dialogs_};
};

TEST(TitleWhitelistRule, EscapesTheTitlesOwnGlobCharacters) {
    const std::pair<const char*, const char*> cases[] = {
        {"周会", "title:*周会*"},
        {"a*b", "title:*a[*]b*"},
        {"what? [draft]", "title:*what[?] [[]draft]*"},
        {"**", "title:*[*][*]*"},
    };
    for (const auto& [title, rule] : cases) {
        SCOPED_TRACE(title);
        EXPECT_EQ(title_whitelist_rule(QString::fromUtf8(title)), QString::fromUtf8(rule));
    }
}

TEST_F(ProactiveControlsTest, TheControlsExistOnlyWhereTheWatcherRunsAndWithAi) {
    const auto has_rows = [](const ModernSettingsDialog& dialog) {
        return dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + "proactive_enabled") !=
               nullptr;
    };
    EXPECT_TRUE(has_rows(*open(Json::object())));
    EXPECT_FALSE(has_rows(*open(Json::object(), false)));
    platform_.supported = false;
    const auto dialog = open(Json::object());
    EXPECT_FALSE(has_rows(*dialog));
    EXPECT_EQ(dialog->proactive, nullptr);
    EXPECT_EQ(dialog->findChild<QWidget*>("pro_enabled_check"), nullptr);
}

TEST_F(ProactiveControlsTest, ControlsShowTheEffectiveRecordInTheirRanges) {
    const auto dialog = open(Json{{"enabled", true},
                                  {"preset", "loud"},
                                  {"dwell_seconds", 70},
                                  {"daily_cap", 20000},
                                  {"require_idle", false},
                                  {"min_idle_seconds", 120},
                                  {"allow_when_mouse_through", false},
                                  {"whitelist", Json::array({" code ", "", "title:*会议*"})}});
    ProactiveScreenControls& c = *dialog->proactive;
    EXPECT_TRUE(c.enabled_check->isChecked());
    EXPECT_FALSE(c.dryrun_check->isChecked());
    EXPECT_EQ(c.preset_select->currentText(), "平衡（推荐）") << "an unknown preset";
    EXPECT_EQ(c.dwell_spin->value(), 70) << "a stored number wins over the preset";
    EXPECT_EQ(c.cap_spin->value(), 9999);
    EXPECT_EQ(cooldown_text(c), "5.00 分钟");
    EXPECT_EQ(c.min_interval_spin->value(), 60);
    EXPECT_FALSE(c.through_check->isChecked());
    EXPECT_EQ(c.whitelist_edit->toPlainText(), "code\ntitle:*会议*");

    // The idle seconds show what is stored, in a row hidden while idle is
    // not required, and come back with the switch.
    EXPECT_FALSE(c.idle_check->isChecked());
    EXPECT_EQ(c.idle_spin->value(), 120);
    EXPECT_FALSE(shown(*dialog, "proactive_idle_seconds"));
    EXPECT_TRUE(shown(*dialog, "proactive_whitelist"));
    c.idle_check->setChecked(true);
    EXPECT_TRUE(shown(*dialog, "proactive_idle_seconds"));

    // Every row but the switch follows the switch.
    c.enabled_check->setChecked(false);
    for (const char* key : {"proactive_dry_run", "proactive_cooldown", "proactive_idle_seconds",
                            "proactive_memory_clear"}) {
        EXPECT_FALSE(shown(*dialog, key)) << key;
    }
    EXPECT_TRUE(shown(*dialog, "proactive_enabled"));
    c.enabled_check->setChecked(true);
    EXPECT_TRUE(shown(*dialog, "proactive_idle_seconds"));
}

TEST_F(ProactiveControlsTest, IdleSecondsThatAreNoNumberShowThirty) {
    for (const Json& stored : {Json(nullptr), Json(0), Json(""), Json("soon"), Json(2)}) {
        SCOPED_TRACE(stored.dump());
        const auto dialog = open(Json{{"min_idle_seconds", stored}});
        EXPECT_EQ(dialog->proactive->idle_spin->value(), stored == Json(2) ? 5 : 30);
    }
}

TEST_F(ProactiveControlsTest, CooldownUnitFollowsTheValueAndConvertsOnSwitch) {
    struct Case {
        double stored;
        const char* shown;
        const char* other_unit;
        const char* after_switch;
    };
    const Case cases[] = {
        {0.5, "30 秒", "分钟", "0.50 分钟"},     {0.75, "45 秒", "分钟", "0.75 分钟"},
        {10.0, "10.00 分钟", "秒", "600 秒"},    {5.0, "5.00 分钟", "秒", "300 秒"},
        {120.0, "120.00 分钟", "秒", "7200 秒"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.stored);
        const auto dialog = open(Json{{"cooldown_minutes", k.stored}});
        ProactiveScreenControls& c = *dialog->proactive;
        EXPECT_EQ(cooldown_text(c), QString::fromUtf8(k.shown));
        EXPECT_DOUBLE_EQ(c.cooldown_minutes(), k.stored);
        c.cooldown_unit->setCurrentIndex(c.cooldown_unit->findData(
            QString::fromUtf8(k.other_unit) == "秒" ? QStringLiteral("sec")
                                                    : QStringLiteral("min")));
        EXPECT_EQ(cooldown_text(c), QString::fromUtf8(k.after_switch));
        EXPECT_NEAR(c.cooldown_minutes(), k.stored, 1e-6);
    }
}

TEST_F(ProactiveControlsTest, PresetsLoadTheirPaceAndCustomKeepsIt) {
    const auto dialog = open(Json{{"preset", "custom"},
                                  {"dwell_seconds", 33},
                                  {"cooldown_minutes", 0.5},
                                  {"min_request_interval_seconds", 200},
                                  {"daily_cap", 4}});
    ProactiveScreenControls& c = *dialog->proactive;
    EXPECT_EQ(c.preset_select->currentText(), "自定义参数");
    c.preset_select->setCurrentData(QStringLiteral("quiet"));
    EXPECT_EQ(c.dwell_spin->value(), 90);
    EXPECT_EQ(cooldown_text(c), "10.00 分钟");
    EXPECT_EQ(c.cap_spin->value(), 8);
    EXPECT_EQ(c.min_interval_spin->value(), 200) << "no part of a preset";

    c.dwell_spin->setValue(91);
    c.preset_select->setCurrentData(QStringLiteral("custom"));
    EXPECT_EQ(c.dwell_spin->value(), 91);
    EXPECT_EQ(cooldown_text(c), "10.00 分钟");
    EXPECT_EQ(c.cap_spin->value(), 8);
}

TEST_F(ProactiveControlsTest, ForegroundPickAddsARuleOnceByProcessOrTitle) {
    const auto dialog = open(Json{{"whitelist", Json::array({"code"})}});
    ProactiveScreenControls& c = *dialog->proactive;

    c.add_button->click();
    EXPECT_FALSE(c.add_button->isEnabled());
    EXPECT_EQ(c.add_button->text(), "请在 3 秒内切换到目标窗口…");
    EXPECT_TRUE(c.add_timer->isActive());
    EXPECT_TRUE(c.add_timer->isSingleShot());
    EXPECT_EQ(c.add_timer->interval(), 3000);
    c.add_timer->stop();

    // Nothing in front: told so, the list stays.
    c.do_add_foreground();
    EXPECT_TRUE(c.add_button->isEnabled());
    EXPECT_EQ(c.add_button->text(), "从当前前台窗口添加…");
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].title, "添加前台窗口");
    EXPECT_EQ(c.whitelist_edit->toPlainText(), "code");

    struct Pick {
        const char* name;
        ForegroundWindow window;
        int answer;
        const char* whitelist;
    };
    const Pick picks[] = {
        {"by process", {" msedge.exe ", "周会 - 浏览器"}, BY_PROCESS, "code\nmsedge.exe"},
        {"a process already listed", {"code", "x"}, BY_PROCESS, "code\nmsedge.exe"},
        {"by title, escaped",
         {"msedge.exe", "a*b [1]"},
         BY_TITLE,
         "code\nmsedge.exe\ntitle:*a[*]b [[]1]*"},
        {"the same title again",
         {"msedge.exe", "a*b [1]"},
         BY_TITLE,
         "code\nmsedge.exe\ntitle:*a[*]b [[]1]*"},
        {"cancelled", {"other.exe", "other"}, CANCEL, "code\nmsedge.exe\ntitle:*a[*]b [[]1]*"},
        {"no process name", {"", "t"}, BY_PROCESS, "code\nmsedge.exe\ntitle:*a[*]b [[]1]*"},
        {"no title", {"p.exe", "  "}, BY_TITLE, "code\nmsedge.exe\ntitle:*a[*]b [[]1]*"},
    };
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.name);
        platform_.window = pick.window;
        dialogs_.box_answers = {pick.answer};
        c.do_add_foreground();
        EXPECT_EQ(c.whitelist_edit->toPlainText(), QString::fromUtf8(pick.whitelist));
    }
    const pet::dialogs::MessageBoxRequest& question = dialogs_.boxes[1];
    EXPECT_EQ(question.title, "添加到白名单");
    EXPECT_EQ(question.text,
              "检测到前台窗口：\n进程：msedge.exe\n标题：周会 - 浏览器\n\n要按哪种方式关注它？");
    ASSERT_EQ(question.buttons.size(), 3u);
    EXPECT_EQ(question.buttons[CANCEL].role, pet::dialogs::ButtonRole::reject);
    EXPECT_EQ(question.escape_button, CANCEL);
    EXPECT_EQ(dialogs_.boxes.back().text,
              "检测到前台窗口：\n进程：p.exe\n标题：（空）\n\n要按哪种方式关注它？");
}

TEST_F(ProactiveControlsTest, APickPendingWhenTheWindowClosesNeverRuns) {
    auto dialog = open(Json::object());
    dialog->proactive->add_button->click();
    QPointer<QTimer> timer = dialog->proactive->add_timer;
    dialog.reset();
    EXPECT_TRUE(timer.isNull());
}

// Holds the companion memory's lock file (args[0]) as the pet process does
// while it writes; args[1] appears once held.
PET_TEST_CHILD(hold_companion_memory_lock) {
    pet::FileLock lock = pet::FileLock::acquire(args.at(0), 10.0, 0.01);
    CHILD_CHECK(lock.held());
    std::ofstream(args.at(1)) << "held";
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}

TEST_F(ProactiveControlsTest, ClearingTheMemoryDeletesItOrSaysWhyNot) {
    const auto dialog = open(Json::object());
    const std::filesystem::path file = dialog->config->dir() / pet::chat::PROACTIVE_MEMORY_FILE;
    std::ofstream(file) << "{}";
    {
        const std::filesystem::path ready = dialog->config->dir() / "lock-held";
        auto writer = pet::testing::ChildProcess::start(
            "hold_companion_memory_lock",
            {pet::chat::ProactiveMemory(file).lock_path().string(), ready.string()});
        ASSERT_TRUE(pet::testing::poll_until([&] { return std::filesystem::exists(ready); }, 10.0));
        dialog->proactive->clear_memory_button->click();
        writer.kill();
        EXPECT_EQ(writer.wait_for(10.0), 128 + 9);
    }
    ASSERT_EQ(dialogs_.boxes.size(), 1u);
    EXPECT_EQ(dialogs_.boxes[0].title, "陪伴记忆清空失败");
    EXPECT_EQ(dialogs_.boxes[0].text,
              "未能清空陪伴记忆：可能主程序正在写入它，或文件被安全软件占用。\n请稍后重试。");
    EXPECT_TRUE(std::filesystem::exists(file));

    dialog->proactive->clear_memory_button->click();
    ASSERT_EQ(dialogs_.boxes.size(), 2u);
    EXPECT_EQ(dialogs_.boxes[1].title, "陪伴记忆");
    EXPECT_EQ(dialogs_.boxes[1].text, "已清空主动识屏的短期陪伴记忆。");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ProactiveControlsTest, ThePageRendersItsRows) {
    const auto dialog = open(Json{{"enabled", true},
                                  {"require_idle", true},
                                  {"cooldown_minutes", 0.5},
                                  {"whitelist", Json::array({"msedge.exe", "title:*周会*"})}});
    // The rows live in the automation domain, in its proactive sections.
    ASSERT_TRUE(dialog->select_page("自动化与联动"));
    dialog->resize(900, 1500);
    QCoreApplication::processEvents();
    const QImage image = test::render(*dialog);
    EXPECT_TRUE(image.save(QString::fromStdString(
        pet::testing::artifact_path("settings-proactive-page.png").string())));
    // Every row of the switch, when and which sections is shown, in the
    // order the user reads them; the tuning rows wait in their folded
    // advanced section.
    int last_y = -1;
    for (const char* key :
         {"proactive_enabled", "proactive_preset", "proactive_require_idle",
          "proactive_idle_seconds", "proactive_through", "proactive_pre_cue", "proactive_whitelist",
          "proactive_whitelist_add", "proactive_memory_clear"}) {
        auto* row = dialog->findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
        ASSERT_NE(row, nullptr) << key;
        EXPECT_TRUE(row->isVisible()) << key;
        const int y = row->mapTo(dialog.get(), QPoint(0, 0)).y();
        EXPECT_GT(y, last_y) << key;
        last_y = y;
    }
    for (const char* key : {"proactive_dry_run", "proactive_dwell", "proactive_cooldown",
                            "proactive_min_interval", "proactive_daily_cap", "proactive_free"}) {
        EXPECT_NE(dialog->findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key), nullptr)
            << key;
    }
}

}  // namespace
}  // namespace pet::settings
