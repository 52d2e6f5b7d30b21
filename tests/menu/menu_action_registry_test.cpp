#include <set>
#include <string>

#include <gtest/gtest.h>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidgetAction>

#include "pet/menu/dozedeviv_entry.h"
#include "pet/menu/menu_action_registry.h"
#include "pet/menu/menu_feature_gate.h"
#include "pet/menu/modern_menu_style.h"
#include "pet/menu/vector_icons.h"
#include "tests/menu/fake_menu_host.h"
#include "tests/menu/recording_opener.h"

namespace pet::menu {
namespace {

using testing::FakeMenuHost;

// A host that offers every optional callback.
void offer_everything(FakeMenuHost& host) {
    const auto nothing = [] {};
    const auto with_host = [](MenuHost&) {};
    for (auto member :
         {&MenuHost::on_open_chat, &MenuHost::on_open_modern_settings, &MenuHost::on_look_screen,
          &MenuHost::on_screen_capture, &MenuHost::on_network_info, &MenuHost::on_spawn_pet,
          &MenuHost::on_clear_spawned_pets, &MenuHost::trigger_golden_spin,
          &MenuHost::on_open_todo_panel, &MenuHost::on_voice_chime_now,
          &MenuHost::on_toggle_voice_chime, &MenuHost::on_festival_now,
          &MenuHost::on_toggle_festival, &MenuHost::on_divination_draw}) {
        host.*member = nothing;
    }
    host.on_show_balance = with_host;
    host.on_show_weather = with_host;
    host.on_check_update = with_host;
}

Json action(const char* id, Json extra = Json::object()) {
    Json node{{"type", "action"}, {"id", id}, {"visible", true}};
    node.update(extra);
    return node;
}

Json separator() {
    return Json{{"type", "separator"}, {"id", "s"}, {"visible", true}};
}

// The menu's entries as text, separators as "|".
std::vector<std::string> shape(const QMenu& menu) {
    std::vector<std::string> texts;
    for (QAction* entry : menu.actions()) {
        texts.push_back(entry->isSeparator() ? "|" : entry->text().toStdString());
    }
    return texts;
}

QImage pixels(const QIcon& icon) {
    return icon.pixmap(QSize(18, 18)).toImage();
}

const std::set<std::string> MUSIC_IDS = {
    "music_pause",        "music_next",        "music_prev",
    "music_quit",         "music_lyric_align", "music_open_netease",
    "music_open_qqmusic", "music_open_kugou",  "music_open_soda"};

TEST(MenuActionRegistry, NamesEveryIdOnceWithItsLabelAndIcon) {
    const MenuActionRegistry& registry = menu_actions();
    EXPECT_EQ(registry.ids().size(), 50u);
    EXPECT_EQ(action_labels().size(), 46u);
    EXPECT_EQ(action_icons().size(), 51u);
    for (const std::string& id : registry.ids()) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(registry.default_icon(id).isEmpty());
    }
    const struct {
        const char* id;
        const char* label;
        const char* icon;
    } rows[] = {
        {"dozedeviv", "厉害了我的鲸", "pet"},
        {"screen_capture", "截图提问", "size"},
        {"harness", "启动 Lorvane", "harness"},
        {"festival_toggle", "festival_toggle", "todo"},
        {"music", "音乐", "play"},
        {"quit", "退出", "exit"},
        {"no_such_id", "no_such_id", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(registry.label(row.id), QString::fromUtf8(row.label));
        EXPECT_EQ(registry.default_icon(row.id), QString::fromUtf8(row.icon));
    }
    EXPECT_EQ(registry.disabled_reason("chat"), QStringLiteral("当前功能未启用"));
    EXPECT_EQ(registry.disabled_reason("quick_launch"), QStringLiteral("尚未配置快捷启动应用"));
    EXPECT_EQ(registry.disabled_reason("weather"), QStringLiteral("天气功能已在设置中关闭"));
    EXPECT_EQ(registry.disabled_reason("no_such_id"), QStringLiteral("当前不可用"));
    EXPECT_EQ(CUSTOM_ICON_CHOICES.front().value, std::string("default"));
    EXPECT_EQ(CUSTOM_ICON_CHOICES.back().label, std::string("待办"));
}

TEST(MenuActionRegistry, AvailabilityFollowsTheHostThePlatformAndTheModules) {
    const MenuActionRegistry& registry = menu_actions();
    FakeMenuHost host;
    offer_everything(host);
    host.config.values["music_lyric_enabled"] = true;
    ActionIdSet everything = registry.available_ids(host);
    // Off Windows these three are never there.
    for (const char* id : {"proactive_screen", "quark_download", "memory_trim"}) {
        EXPECT_FALSE(everything.count(id)) << id;
    }
    EXPECT_EQ(everything.size(), 47u);

    const struct {
        const char* name;
        std::function<void(FakeMenuHost&)> change;
        std::set<std::string> lost;
    } cases[] = {
        {"no chat callback", [](FakeMenuHost& h) { h.on_open_chat = nullptr; }, {"chat"}},
        {"no weather callback",
         [](FakeMenuHost& h) { h.on_show_weather = nullptr; },
         {"weather", "weather_cities"}},
        {"no chat part", [](FakeMenuHost& h) { h.chat_build_capable = false; }, {"harness"}},
        {"lyrics off",
         [](FakeMenuHost& h) { h.config.values["music_lyric_enabled"] = false; },
         {"music_pause", "music_next", "music_prev", "music_quit", "music_lyric_align"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMenuHost changed;
        offer_everything(changed);
        changed.config.values["music_lyric_enabled"] = true;
        c.change(changed);
        std::set<std::string> lost;
        const ActionIdSet available = registry.available_ids(changed);
        for (const std::string& id : everything) {
            if (!available.count(id)) {
                lost.insert(id);
            }
        }
        EXPECT_EQ(lost, c.lost);
    }

    // A switched-off module hides its ids; enabled_ids leaves that to the
    // resolver.
    ScopedMenuFeatureGate gate(
        [](std::string_view id) { return !MUSIC_IDS.count(std::string(id)); });
    const ActionIdSet gated = registry.available_ids(host);
    for (const std::string& id : MUSIC_IDS) {
        EXPECT_FALSE(gated.count(id)) << id;
    }
    EXPECT_TRUE(registry.enabled_ids(host).count("music_pause"));
    EXPECT_EQ(gated.size(), everything.size() - MUSIC_IDS.size());
}

TEST(MenuActionRegistry, GreyingFollowsTheSettings) {
    const MenuActionRegistry& registry = menu_actions();
    const struct {
        const char* id;
        const char* key;
        Json off;
    } cases[] = {
        {"dozedeviv", "menu_easter_egg", Json{{"enabled", false}}},
        {"quick_launch", "quick_launch_apps", Json::array()},
        {"weather", "weather_enabled", false},
        {"weather_cities", "weather_enabled", false},
        {"network_info", "network_info_menu_enabled", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        FakeMenuHost host;
        offer_everything(host);
        // Absent keys read as their defaults: everything usable, the
        // default quick-launch list holding the browser entry.
        EXPECT_TRUE(registry.enabled_ids(host).count(c.id));
        host.config.values[c.key] = c.off;
        EXPECT_FALSE(registry.enabled_ids(host).count(c.id));
        EXPECT_TRUE(registry.available_ids(host).count(c.id));
    }
}

class PopulateTest : public ::testing::Test {
  protected:
    PopulateTest() {
        apply_modern_menu_style(&menu, Json::object());
        offer_everything(host);
    }
    QMenu menu;
    FakeMenuHost host;
    const MenuActionRegistry& registry = menu_actions();
};

TEST_F(PopulateTest, SectionsAndSeparatorsAreTidied) {
    const struct {
        const char* name;
        Json nodes;
        std::vector<std::string> expected;
    } cases[] = {
        {"a section change draws a separator",
         Json::array(
             {action("chat", {{"section", "a"}}), action("todo_panel", {{"section", "b"}})}),
         {"AI 对话", "|", "待办提醒"}},
        {"one separator node switches implicit ones off",
         Json::array({action("chat", {{"section", "a"}}), action("todo_panel", {{"section", "b"}}),
                      action("modern_settings", {{"section", "b"}}), separator()}),
         {"AI 对话", "待办提醒", "桌宠设置", "|"}},
        {"leading and doubled separators",
         Json::array({separator(), action("chat"), separator(), separator(), action("todo_panel")}),
         {"AI 对话", "|", "待办提醒"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMenu target;
        registry.populate(&target, host, c.nodes);
        EXPECT_EQ(shape(target), c.expected);
    }
}

TEST_F(PopulateTest, LeafIdsBuildTheirFamiliesEntries) {
    registry.populate(&menu, host,
                      Json::array({action("animations_hub"), action("playback_speed"),
                                   action("quiet_mode"), action("quit")}));
    const auto entries = menu.actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("播放动画"));
    ASSERT_NE(entries[0]->menu(), nullptr) << "the animation hub is a submenu";
    ASSERT_NE(entries[1]->menu(), nullptr) << "so is the speed menu";
    EXPECT_FALSE(entries[1]->menu()->actions().isEmpty());
    ASSERT_NE(entries[2]->menu(), nullptr);
    EXPECT_EQ(entries[3]->menu(), nullptr);
    EXPECT_FALSE(entries[3]->text().isEmpty());
}

TEST_F(PopulateTest, AnEmptyEnabledSetGreysEveryEntryWithItsReason) {
    host.config.values["quick_launch_apps"] = Json::array();
    registry.populate(&menu, host,
                      Json::array({action("chat"), action("quick_launch"), action("dozedeviv")}),
                      ActionIdSet{});
    const auto entries = menu.actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->toolTip(), QStringLiteral("当前功能未启用"));
    EXPECT_EQ(entries[1]->toolTip(), QStringLiteral("尚未配置快捷启动应用"));
    EXPECT_EQ(entries[2]->toolTip(), QStringLiteral("彩蛋入口已在设置中停用"));
    for (QAction* entry : entries) {
        EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
    }
    // The row's widget is disabled too, so a click on it opens nothing.
    auto* row = qobject_cast<QWidgetAction*>(entries[2])->defaultWidget();
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isEnabled());
}

TEST_F(PopulateTest, AliasesRetitleAndBlankAliasesDoNot) {
    registry.populate(
        &menu, host,
        Json::array({action("chat", {{"alias", "   "}}), action("dozedeviv", {{"alias", " 鲸鱼 "}}),
                     Json{{"type", "submenu"},
                          {"id", "user.submenu-1"},
                          {"label", "更多"},
                          {"visible", true},
                          {"children", Json::array({action("todo_panel")})}}}));
    const auto entries = menu.actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("AI 对话"));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("鲸鱼"));
    auto* row = qobject_cast<DozedevivMenuEntry*>(
        qobject_cast<QWidgetAction*>(entries[1])->defaultWidget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title(), QStringLiteral("鲸鱼"));
    ASSERT_NE(entries[2]->menu(), nullptr);
    EXPECT_EQ(entries[2]->text(), QStringLiteral("更多"));
    EXPECT_TRUE(entries[2]->icon().isNull());
    EXPECT_EQ(shape(*entries[2]->menu()), std::vector<std::string>{"待办提醒"});
}

TEST_F(PopulateTest, NodeIconsOverrideTheBuildersIcon) {
    QTemporaryDir dir;
    const Json missing_file{{"kind", "file"}, {"path", dir.filePath("gone.png").toStdString()}};
    const QImage chat = pixels(vector_menu_icon(&menu, "chat"));
    EXPECT_TRUE(registry.icon(&menu, "chat", "none").isNull());
    EXPECT_EQ(pixels(registry.icon(&menu, "chat", missing_file)), chat);
    EXPECT_EQ(pixels(registry.icon(&menu, "quit", nullptr)),
              pixels(vector_menu_icon(&menu, "exit")));
    EXPECT_EQ(pixels(registry.icon(&menu, "chat", "todo")),
              pixels(vector_menu_icon(&menu, "todo")));

    registry.populate(&menu, host,
                      Json::array({action("chat", {{"icon", "none"}}), action("todo_panel")}));
    EXPECT_TRUE(menu.actions()[0]->icon().isNull());
    EXPECT_EQ(pixels(menu.actions()[1]->icon()), pixels(vector_menu_icon(&menu, "todo")));
}

TEST_F(PopulateTest, RegistryEntriesCallTheHostOnceTheMenuHasClosed) {
    testing::RecordingOpener opener;
    ScopedExternalOpener scoped(opener);
    int chimes = 0;
    MenuHost* updated = nullptr;
    host.on_toggle_voice_chime = [&] { ++chimes; };
    host.on_check_update = [&](MenuHost& h) { updated = &h; };
    host.config.values["voice_chime_enabled"] = true;
    host.config.values["web_addresses"] = Json{{"project_repo", "https://example.org/repo"}};
    registry.populate(&menu, host,
                      Json::array({action("voice_chime_toggle"), action("festival_toggle"),
                                   action("check_update"), action("github_project")}));
    // The flag only picks the text.
    EXPECT_EQ(shape(menu), (std::vector<std::string>{"关闭语音报时", "启用节日提醒", "检查更新",
                                                     "GitHub 项目页"}));
    for (QAction* entry : menu.actions()) {
        EXPECT_TRUE(entry->property("closeOnTrigger").toBool()) << entry->text().toStdString();
        // The menu is not showing, so each command runs at once.
        entry->trigger();
    }
    EXPECT_EQ(chimes, 1);
    EXPECT_EQ(updated, &host);
    ASSERT_EQ(opener.urls.size(), 1u);
    EXPECT_EQ(opener.urls[0], QUrl("https://example.org/repo"));
    EXPECT_TRUE(opener.programs.empty());
}

}  // namespace
}  // namespace pet::menu
