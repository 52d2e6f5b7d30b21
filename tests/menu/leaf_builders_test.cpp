#include <gtest/gtest.h>
#include <QtWidgets/QMenu>

#include "pet/menu/menu_entries.h"
#include "pet/menu/menu_leaf_agent_link.h"
#include "pet/menu/menu_leaf_commands.h"
#include "pet/menu/menu_leaf_pet_controls.h"
#include "pet/menu/menu_leaf_quiet_mode.h"
#include "pet/menu/modern_menu_style.h"
#include "tests/menu/fake_menu_services.h"
#include "tests/menu/recording_menu_host.h"
#include "tests/support/scripted_dialogs.h"

namespace pet::menu {
namespace {

using testing::checked_texts;
using testing::entry_named;
using testing::entry_texts;
using testing::FakeServices;
using testing::RecordingMenuHost;

class LeafBuilders : public ::testing::Test {
  protected:
    FakeServices fakes;
    ScopedMenuServices scope{fakes.services()};
    RecordingMenuHost host;
    QMenu menu;
};

TEST_F(LeafBuilders, SpeedChecksTheStepWithinAHundredthOrAddsTheCurrentSpeed) {
    const struct {
        double speed;
        QStringList checked;
        int entries;
    } cases[] = {
        {1.205, {"1.2x"}, 11},
        {1.0, {"1.0x"}, 11},
        // Between the steps: no step is checked, the value itself is.
        {1.25, {"1.25x"}, 12},
        {2.5, {"2.5x"}, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        QMenu root;
        host.speed = c.speed;
        QMenu* speed = build_speed_menu(&root, host);
        EXPECT_EQ(speed->title(), "播放速率");
        EXPECT_EQ(checked_texts(speed), c.checked);
        EXPECT_EQ(speed->actions().size(), c.entries);
    }
    host.speed = 1.25;
    QMenu* speed = build_speed_menu(&menu, host);
    EXPECT_EQ(entry_texts(speed).mid(0, 4), (QStringList{"1.0x", "1.1x", "1.2x", "1.25x"}));
    // A step acts at once and the menu stays open.
    QAction* step = entry_named(speed, "1.3x");
    EXPECT_FALSE(closes_on_trigger(step));
    step->trigger();
    EXPECT_EQ(host.calls, QStringList{"speed:1.3"});
    EXPECT_EQ(checked_texts(speed), QStringList{"1.3x"});
}

TEST_F(LeafBuilders, SizeNamesEachStepByItsPixelWidth) {
    host.pet_scale = 0.73;
    QMenu* size = build_size_menu(&menu, host);
    EXPECT_EQ(entry_texts(size), (QStringList{"320px", "461px", "544px", "640px"}));
    EXPECT_EQ(checked_texts(size), QStringList{"461px"});
    host.pet_scale = 0.6;
    EXPECT_TRUE(checked_texts(build_size_menu(&menu, host)).isEmpty());
    entry_named(size, "640px")->trigger();
    EXPECT_EQ(host.calls, QStringList{"scale:1"});
}

TEST_F(LeafBuilders, CharactersShowAliasElseDisplayNameAndCloseTheMenu) {
    struct AliasConfig : testing::MemoryConfigView {
        QString character_alias(const QString& id) const override {
            return id == "plain" ? QStringLiteral("小白") : QString();
        }
    };
    struct AliasHost : RecordingMenuHost {
        MenuConfigView& cfg() override { return aliases; }
        AliasConfig aliases;
    } aliased;
    aliased.aliases.values["character"] = "cat";
    QMenu* characters = build_character_menu(&menu, aliased);
    EXPECT_EQ(entry_texts(characters), (QStringList{"vurodadu", "猫猫", "小白"}));
    EXPECT_EQ(checked_texts(characters), QStringList{"猫猫"});
    EXPECT_TRUE(closes_on_trigger(entry_named(characters, "小白")));
    entry_named(characters, "小白")->trigger();
    EXPECT_EQ(aliased.calls, QStringList{"character:plain"});

    aliased.rename_character = [] {};
    EXPECT_EQ(entry_texts(build_character_menu(&menu, aliased)).mid(3),
              (QStringList{"|", "重命名当前角色…"}));
}

TEST_F(LeafBuilders, QuietModeLabelsFollowTheStateAndTheNormalisedDefault) {
    host.config.values["quiet_minutes_default"] = 500;  // out of range: 120
    QMenu* idle = add_quiet_mode_menu(&menu, host);
    EXPECT_EQ(idle->title(), "免打扰");
    EXPECT_EQ(entry_texts(idle),
              (QStringList{"15 分钟", "30 分钟", "1 小时", "2 小时（默认）", "|", "提前结束"}));
    EXPECT_FALSE(entry_named(idle, "提前结束")->isEnabled());

    fakes.quiet->active = true;
    fakes.quiet->minutes = 30;
    host.config.values["quiet_minutes_default"] = 30;
    QMenu* running = add_quiet_mode_menu(&menu, host);
    EXPECT_EQ(running->title(), "免打扰 · 剩余 05:09");
    EXPECT_EQ(entry_texts(running), (QStringList{"15 分钟", "30 分钟（默认） · 进行中", "1 小时",
                                                 "2 小时", "|", "提前结束（剩余 05:09）"}));
    // Choosing again restarts with the chosen duration.
    entry_named(running, "1 小时")->trigger();
    EXPECT_EQ(fakes.quiet->minutes, 60);
    EXPECT_TRUE(entry_named(running, "提前结束（剩余 05:09）")->isEnabled());
}

TEST_F(LeafBuilders, EndingQuietModeAcknowledgesOnlyWhatWasDelivered) {
    // Nothing entered: nothing to report.
    EXPECT_TRUE(end_quiet_mode(host).isEmpty());
    EXPECT_EQ(fakes.quiet->acks, 0);

    // An empty period ends quietly.
    fakes.quiet->active = true;
    EXPECT_TRUE(end_quiet_mode(host).isEmpty());
    EXPECT_EQ(fakes.quiet->acks, 1);

    // Held reminders that cannot be handed over stay held.
    fakes.quiet->active = true;
    fakes.quiet->held = {"喝水", "开会"};
    bool deliver = false;
    QStringList summarised;
    host.report_quiet_summary = [&](const QStringList& texts) {
        summarised = texts;
        return deliver;
    };
    EXPECT_EQ(end_quiet_mode(host), (QStringList{"喝水", "开会"}));
    EXPECT_EQ(fakes.quiet->acks, 1);
    EXPECT_EQ(fakes.quiet->held.size(), 2);
    deliver = true;
    EXPECT_EQ(end_quiet_mode(host), (QStringList{"喝水", "开会"}));
    EXPECT_EQ(fakes.quiet->acks, 2);
    EXPECT_TRUE(fakes.quiet->held.isEmpty());
}

TEST_F(LeafBuilders, TogglesActAtOnceAndKeepTheMenuOpen) {
    host.config.values["on_top"] = false;
    QAction* on_top = add_on_top(&menu, host);
    EXPECT_TRUE(on_top->isCheckable());
    EXPECT_FALSE(on_top->isChecked());
    EXPECT_FALSE(closes_on_trigger(on_top));
    EXPECT_TRUE(host.calls.isEmpty()) << "building never fires the toggle";
    on_top->trigger();
    EXPECT_EQ(host.calls, QStringList{"on_top:1"});

    int refreshed = 0;
    host.refresh_pet_settings = [&] { throw std::runtime_error("gone"); };
    host.sync_optional_services = [&] { ++refreshed; };
    QAction* cost = add_agent_cost(&menu, host);
    cost->trigger();
    EXPECT_EQ(host.config.values["agent_cost_enabled"], true);
    EXPECT_EQ(refreshed, 1) << "an error of the first refresh does not skip the second";
}

TEST_F(LeafBuilders, AutostartFailureRestoresTheMarkAndLeavesTheWish) {
    QStringList bubbles;
    host.show_bubble = [&](const QString& text, int) {
        bubbles << text;
        return true;
    };
    host.config.values["autostart_wanted"] = false;
    fakes.autostart->refuse = true;
    QAction* autostart = add_autostart(&menu, host);
    int toggles = 0;
    QObject::connect(autostart, &QAction::toggled, [&] { ++toggles; });
    autostart->trigger();
    EXPECT_FALSE(autostart->isChecked());
    EXPECT_EQ(toggles, 1) << "the mark goes back without a second toggle";
    EXPECT_EQ(host.config.values["autostart_wanted"], false);
    ASSERT_EQ(bubbles.size(), 1);
    EXPECT_TRUE(bubbles[0].contains("开机自启"));

    fakes.autostart->refuse = false;
    autostart->trigger();
    EXPECT_TRUE(autostart->isChecked());
    EXPECT_TRUE(fakes.autostart->enabled);
    EXPECT_EQ(host.config.values["autostart_wanted"], true);
}

TEST_F(LeafBuilders, EntriesWithoutTheirHostCommandAreLeftOut) {
    EXPECT_EQ(add_look_screen(&menu, host), nullptr);
    EXPECT_EQ(add_screen_capture_menu(&menu, host), nullptr);
    EXPECT_EQ(add_balance(&menu, host), nullptr);
    EXPECT_EQ(add_spawn_pet(&menu, host), nullptr);
    EXPECT_EQ(add_clear_spawned_pets(&menu, host), nullptr);
    EXPECT_EQ(add_network_info(&menu, host), nullptr);
    EXPECT_EQ(add_proactive_menu(&menu, host), nullptr) << "Windows only";
    EXPECT_TRUE(menu.actions().isEmpty());

    host.on_network_info = [] {};
    host.config.values["network_info_menu_enabled"] = false;
    QAction* network = add_network_info(&menu, host);
    EXPECT_FALSE(network->isEnabled());
    EXPECT_EQ(network->toolTip(), NETWORK_INFO_DISABLED_REASON);

    // The avatar belongs to the modern look only.
    host.on_spawn_pet = [] {};
    host.icon_pixmap = [](int pixels) {
        QPixmap pixmap(pixels, pixels);
        pixmap.fill(Qt::red);
        return pixmap;
    };
    EXPECT_TRUE(add_spawn_pet(&menu, host)->icon().isNull());
    QMenu modern;
    apply_modern_menu_style(&modern, Json::object());
    EXPECT_FALSE(add_spawn_pet(&modern, host, false)->icon().isNull());

    add_deepseek_web(&menu, host)->trigger();
    EXPECT_EQ(fakes.opened_urls, QStringList{"https://chat.deepseek.com/"});
}

TEST_F(LeafBuilders, AgentLinkEntriesFollowTheRecordAndTheHostsRefusal) {
    host.config.values["agent_link"] =
        Json{{"claude", true},
             {"mine", true},
             {"custom_agents",
              Json::array({Json{{"key", ""}, {"name", "空"}}, Json{{"key", "mine"}, {"name", ""}},
                           Json{{"key", "other"}, {"name", "别的"}}, 3})}};
    QMenu* link = add_agent_link_menu(&menu, host);
    EXPECT_EQ(entry_texts(link), (QStringList{"Lorvane (KYV)", "Claude Code", "Cursor", "OpenCode",
                                              "自定义联动 Agent"}));
    EXPECT_EQ(checked_texts(link), QStringList{"Claude Code"});
    QMenu* custom = entry_named(link, "自定义联动 Agent")->menu();
    EXPECT_EQ(entry_texts(custom), (QStringList{"mine", "别的"}));
    EXPECT_EQ(checked_texts(custom), QStringList{"mine"});

    host.refuse_agent_link = true;
    entry_named(link, "Cursor")->trigger();
    EXPECT_EQ(host.calls, QStringList{"agent:cursor:1"});
    EXPECT_FALSE(entry_named(link, "Cursor")->isChecked());

    host.config.values["agent_link"] =
        Json{{"custom_agents", Json::array({Json{{"key", ""}, {"name", "x"}}})}};
    EXPECT_EQ(add_agent_link_menu(&menu, host)->actions().size(), 4);
}

TEST_F(LeafBuilders, HarnessEntriesCallTheLauncherWithThisPetsBubble) {
    struct Launcher : AgentHostLauncherPort {
        void launch_harness_gui(QWidget* parent, ShowBubble show_bubble, const QString& action,
                                const QString& target) override {
            EXPECT_EQ(parent, nullptr);
            calls << action + "/" + target;
            EXPECT_TRUE(show_bubble && show_bubble(action, 6000));
        }
        QStringList calls;
    };
    QStringList bubbles;
    host.show_bubble = [&bubbles](const QString& text, int) {
        bubbles << text;
        return true;
    };
    auto launcher = std::make_shared<Launcher>();
    MenuServices services = fakes.services();
    services.agent_host = launcher;
    ScopedMenuServices with_launcher(services);
    QMenu* harness = add_harness(&menu, host);
    EXPECT_EQ(entry_texts(harness),
              (QStringList{"启动 kyv web 界面", "启动桌面端界面", "重启服务", "停止服务"}));
    for (QAction* entry : harness->actions()) {
        EXPECT_TRUE(closes_on_trigger(entry));
        entry->trigger();
    }
    EXPECT_EQ(launcher->calls,
              (QStringList{"start/web", "start/desktop", "restart/auto", "stop/auto"}));
    EXPECT_EQ(bubbles, (QStringList{"start", "start", "restart", "stop"}));
}

TEST_F(LeafBuilders, DestructiveConfirmationDefaultsToTheSafeButton) {
    test::ScriptedDialogs dialogs;
    dialogs::ScopedDialogPresenter presenter(dialogs);
    dialogs.box_answers = {0, 1};
    EXPECT_TRUE(confirm_destructive_action(host, "清空", "确定吗？", "", "清空"));
    EXPECT_FALSE(confirm_destructive_action(host, "清空", "确定吗？", "无法撤销", "清空"));
    // Closed otherwise: the escape button, which is the safe one.
    EXPECT_FALSE(confirm_destructive_action(host, "清空", "确定吗？", "", "清空", "算了"));
    ASSERT_EQ(dialogs.boxes.size(), 3u);
    const auto& box = dialogs.boxes[2];
    EXPECT_EQ(box.icon, dialogs::BoxIcon::warning);
    ASSERT_EQ(box.buttons.size(), 2u);
    EXPECT_EQ(box.buttons[1].label, "算了");
    EXPECT_EQ(box.buttons[1].role, dialogs::ButtonRole::reject);
    EXPECT_EQ(box.default_button, 1);
    EXPECT_EQ(box.escape_button, 1);
}

}  // namespace
}  // namespace pet::menu
