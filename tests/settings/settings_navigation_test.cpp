// The settings window as a place to find things: its domains and where
// each row lands, the search with its aliases and reveal, the modified
// marks with their reset, and the page guide.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <fstream>
#include <memory>

#include "pet/config/config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/phrases/phrase_presets.h"
#include "pet/settings/collapsible_group.h"
#include "pet/settings/dialogue_phrase_controls.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/setting_row.h"
#include "pet/settings/settings_domains.h"
#include "pet/settings/settings_modified_marks.h"
#include "pet/settings/settings_page_guide.h"
#include "pet/settings/settings_page_shell.h"
#include "pet/settings/settings_search.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_tab_container.h"
#include "pet/settings/toggle_switch.h"
#include "tests/settings/settings_test_support.h"
#include "tests/support/temp_data_dir.h"

namespace pet::settings {
namespace {

using pet::json::Json;

class SettingsNavigationTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { pet::phrases::load_builtin_presets(); }
    void TearDown() override { pet::features::reset_snapshot_for_tests(); }

    std::unique_ptr<ModernSettingsDialog> open(const Json& stored = Json::object(),
                                               bool include_ai = true) {
        auto config = std::make_shared<Config>(data_.config_home(), std::string());
        for (auto it = stored.begin(); it != stored.end(); ++it) {
            config->set(it.key(), it.value());
        }
        config->save();
        SettingsDialogOptions options;
        options.include_ai = include_ai;
        options.rows = linux_row_context(include_ai, include_ai,
                                         {"cross_screen", "chat", "voice", "festival"});
        auto dialog = std::make_unique<ModernSettingsDialog>(config, nullptr, options);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->show();
        return dialog;
    }
    static SettingRow* row(const QWidget& dialog, const QString& key) {
        return dialog.findChild<SettingRow*>(QString(SETTING_ROW_PREFIX) + key);
    }
    static QStringList sidebar_labels(const ModernSettingsDialog& dialog) {
        QStringList labels;
        for (int i = 0; i < dialog.sidebar->count(); ++i) {
            labels << dialog.sidebar->item(i)->text();
        }
        return labels;
    }
    // Domain label, tab key (empty outside tabs) and section title of a row.
    static std::tuple<QString, QString, QString> place(const ModernSettingsDialog& dialog,
                                                       SettingRow* r) {
        QString domain, tab, section;
        for (int i = 0; i < dialog.pages->count(); ++i) {
            if (dialog.pages->widget(i)->isAncestorOf(r)) {
                domain = dialog.sidebar->item(i)->text();
            }
        }
        for (QWidget* w = r->parentWidget(); w; w = w->parentWidget()) {
            if (auto* s = qobject_cast<SettingsSection*>(w); s && section.isEmpty()) {
                section = section_title(s);
            }
            if (auto* tabs = qobject_cast<SettingsTabContainer*>(w); tabs && tab.isEmpty()) {
                tab = tabs->key_for_descendant(r);
            }
        }
        return {domain, tab, section};
    }

    pet::testing::TempDataDir data_;
};

const QStringList ALL_DOMAINS = {"常规",     "桌宠",     "互动",      "菜单",
                                 "桌面组件", "功能",     "AI 与对话", "自动化与联动",
                                 "语音",     "文件识别", "更新"};

TEST_F(SettingsNavigationTest, DomainsFollowTheTableAndNoRowIsLeftOver) {
    QStringList table;
    for (const SettingsDomain& domain : settings_domain_nav()) {
        table << domain.label;
    }
    EXPECT_EQ(table, ALL_DOMAINS);

    for (const bool include_ai : {true, false}) {
        SCOPED_TRACE(include_ai);
        const auto dialog = open(Json::object(), include_ai);
        QStringList expected = ALL_DOMAINS;
        if (!include_ai) {
            expected.removeAll("AI 与对话");
            expected.removeAll("文件识别");
        }
        EXPECT_EQ(sidebar_labels(*dialog), expected);
        EXPECT_EQ(dialog->pages->count(), expected.size());
        // Every row of this program has a domain of its own.
        for (const auto& left : dialog->leftover_rows) {
            ADD_FAILURE() << "row without a domain: " << left->key().toStdString();
        }
        for (auto* section : dialog->findChildren<SettingsSection*>()) {
            EXPECT_NE(section->title(), QString::fromUtf8(LEFTOVERS_TITLE));
        }
        // Nothing made with the window as parent opens on its own.
        for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child != dialog->pages && !child->isAncestorOf(dialog->sidebar) &&
                !child->isWindow()) {
                EXPECT_TRUE(child->isHidden()) << child->objectName().toStdString();
            }
        }
        EXPECT_TRUE(dialog->select_page("  更新 "));
        EXPECT_EQ(dialog->sidebar->currentItem()->text(), "更新");
        EXPECT_FALSE(dialog->select_page("灵动岛"));
        EXPECT_FALSE(dialog->select_page("桌宠行为"));
        EXPECT_EQ(dialog->sidebar->currentItem()->text(), "更新");
    }
}

TEST_F(SettingsNavigationTest, EveryClaimedKeyIsARowOrNamedAbsentHere) {
    const auto dialog = open();
    const QStringList& absent = claimed_rows_absent_here();
    for (const QString& key : claimed_row_keys()) {
        SCOPED_TRACE(key.toStdString());
        // Keys are strings: a key renamed on one side must fail here.
        EXPECT_NE(row(*dialog, key) != nullptr, absent.contains(key));
    }
}

TEST_F(SettingsNavigationTest, RowsLandInTheirDomainTabAndSection) {
    const auto dialog = open();
    const QString phrase_event =
        QString::fromStdString(dialog->dialogue->phrase_edits.begin()->first);
    const struct {
        QString key, domain, tab, section;
    } cases[] = {
        {"autostart", "常规", "", "应用启动"},
        {"on_top", "常规", "", "窗口与系统"},
        {"harness_launch_target", "常规", "", "启动项（高级）"},
        {"scale", "桌宠", "display_music", "显示"},
        {"music_sing", "桌宠", "display_music", "音乐关联"},
        {"playback_speed", "桌宠", "motion_collision", "动画与移动"},
        {"spawn_scale", "桌宠", "motion_collision", "生小zu"},
        {"collision_sound_enabled", "桌宠", "motion_collision", "多开碰撞"},
        {"collision_restitution", "桌宠", "motion_collision", "碰撞参数（高级）"},
        {"context_menu_layout", "菜单", "layout", "内容与布局"},
        {"quick_launch_apps", "菜单", "launcher", "已配置应用"},
        {"menu_theme", "菜单", "appearance", "菜单外观"},
        {"light_hover", "菜单", "appearance", "高级配色"},
        {"egg_title", "菜单", "appearance", "彩蛋入口"},
        {"dynamic_island_style", "桌面组件", "", "桌面胶囊（灵动岛）"},
        {"balance_refresh", "AI 与对话", "", "余额与服务状态"},
        {"todo_reminder_enabled", "自动化与联动", "", "待办提醒"},
        {"agent_cost", "自动化与联动", "", "消费统计"},
        {"agent_sound_volume", "自动化与联动", "", "提示音效"},
        {"dialogue_mode", "自动化与联动", "", "文案风格与模板"},
        {"dialogue_" + phrase_event, "自动化与联动", "", "事件气泡文案"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        SettingRow* r = row(*dialog, c.key);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(place(*dialog, r), std::make_tuple(c.domain, c.tab, c.section));
    }
    // The two folded groups start closed and hold the sound and phrase rows.
    ASSERT_TRUE(dialog->agent_link_box && dialog->dialogue_phrases_box);
    EXPECT_FALSE(dialog->agent_link_box->is_expanded());
    EXPECT_TRUE(dialog->agent_link_box->isAncestorOf(row(*dialog, "agent_sound_volume")));
    EXPECT_TRUE(
        dialog->dialogue_phrases_box->isAncestorOf(row(*dialog, "dialogue_" + phrase_event)));

    const auto tabs_of = [&](const QString& domain) {
        dialog->select_page(domain);
        return tab_container(dialog->pages->currentWidget());
    };
    EXPECT_EQ(tabs_of("桌宠")->keys(),
              QStringList({"display_music", "motion_collision", "character_packs"}));
    SettingsTabContainer* menu = tabs_of("菜单");
    EXPECT_EQ(menu->labels(), QStringList({"菜单编排", "快捷启动", "外观"}));
    EXPECT_EQ(menu->property("contentMaxWidth").toInt(), 1240);
    EXPECT_EQ(dialog->findChild<QWidget*>("settingsDomain_ai")->objectName(), "settingsDomain_ai");
}

TEST_F(SettingsNavigationTest, FeaturesThatAreOffTakeTheirSectionsAndTabsAway) {
    pet::features::freeze({"chat", "todo", "voice", "festival"});
    const auto dialog = open();
    QStringList labels = sidebar_labels(*dialog);
    EXPECT_FALSE(labels.contains("桌面组件"));
    EXPECT_FALSE(labels.contains("文件识别"));
    dialog->select_page("菜单");
    EXPECT_EQ(tab_container(dialog->pages->currentWidget())->keys(),
              QStringList({"layout", "appearance"}));
    // Claimed rows of features that are off appear nowhere, not even as
    // leftovers.
    EXPECT_TRUE(dialog->leftover_rows.empty());
    for (const char* key : {"music_sing", "dynamic_island_style", "balance_refresh"}) {
        SettingRow* r = row(*dialog, key);
        for (int i = 0; r && i < dialog->pages->count(); ++i) {
            EXPECT_FALSE(dialog->pages->widget(i)->isAncestorOf(r)) << key;
        }
    }
    dialog->select_page("自动化与联动");
    for (auto* section : dialog->pages->currentWidget()->findChildren<SettingsSection*>()) {
        EXPECT_NE(section->title(), "消费统计");
    }
    EXPECT_TRUE(dialog->agent_link_box->isHidden());
    EXPECT_FALSE(dialog->pages->currentWidget()->isAncestorOf(dialog->agent_link_box));
}

// ---------------------------------------------------------------- search

std::vector<QString> keys_of(const std::vector<SettingRow*>& rows) {
    std::vector<QString> keys;
    for (SettingRow* r : rows) {
        keys.push_back(r->key());
    }
    return keys;
}

TEST_F(SettingsNavigationTest, SearchFindsOwnWordsFoldedGroupsAndAliasesInThatOrder) {
    const auto dialog = open(Json::object(), false);
    const std::vector<SettingRow*> rows = dialog->search->rows();
    const auto found = [&](const QString& query) { return keys_of(find_matches(rows, query)); };

    EXPECT_EQ(found("autostart"), (std::vector<QString>{"autostart", "harness_autostart"}));
    EXPECT_TRUE(found("   ").empty());
    // A folded group's title finds its rows after the rows that match by
    // their own words.
    const auto tuning = found("碰撞参数");
    EXPECT_EQ(
        std::vector<QString>(tuning.end() - 5, tuning.end()),
        (std::vector<QString>{"collision_restitution", "collision_friction", "collision_mass_scale",
                              "collision_impulse_cap", "collision_sound_volume"}));
    // A plain section's title finds nothing by itself.
    for (SettingRow* r : find_matches(rows, "多开碰撞")) {
        EXPECT_TRUE((r->label->text() + r->hint_label->text()).contains("多开碰撞"));
    }
    const struct {
        QString query;
        QString key;
    } aliases[] = {
        {"开机启动", "autostart"},
        {"质量倍率", "collision_mass_scale"},
        {"怎么调弹性", "collision_restitution"},
        {"信息槽", "dynamic_island_info_mode"},
        {"音效联动", "agent_sound_enabled"},
        {"桌面组件", "dynamic_island_enabled"},
        {"自动化与联动", "todo_reminder_enabled"},
    };
    for (const auto& alias : aliases) {
        SCOPED_TRACE(alias.query.toStdString());
        const auto keys = found(alias.query);
        EXPECT_NE(std::find(keys.begin(), keys.end(), alias.key), keys.end());
    }
    // No AI page: the alias of its key adds nothing and breaks nothing.
    EXPECT_TRUE(found("密钥").empty());
    // Each row once, at its first place, also when an alias names it too.
    for (const QString& query :
         {QString("开机自启 自启动"), QString("弹性"), QString("autostart")}) {
        const auto keys = found(query);
        for (const QString& key : keys) {
            EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1) << key.toStdString();
        }
    }
}

// A window-like fixture: the island network row inside a folded advanced
// section on the second tab of the second page.
struct RevealFixture {
    QWidget window;
    QLineEdit* box = new QLineEdit(&window);
    QLabel* status = new QLabel(&window);
    QListWidget* sidebar = new QListWidget(&window);
    QStackedWidget* pages = new QStackedWidget(&window);
    SettingRow* network = nullptr;
    SettingRow* probe = nullptr;
    SettingsSection* folded = nullptr;
    SettingsTabContainer* tabs = nullptr;
    std::unique_ptr<SettingsSearch> search;

    RevealFixture() {
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{box, status, sidebar, pages}) {
            layout->addWidget(w);
        }
        SettingsPageList list(sidebar, pages);
        auto* first = new QWidget();
        new QVBoxLayout(first);
        first->layout()->addWidget(new SettingsSection(
            "常用", {new SettingRow("autostart", "开机自启", "", new ToggleSwitch())}, first));
        list.add_page("常规", "settings", page_shell("常规", first));
        tabs = new SettingsTabContainer();
        tabs->addTab("a", "第一", new QWidget());
        auto* second = new QWidget();
        new QVBoxLayout(second);
        network = new SettingRow("island_network", "灵动岛指标 · 网络", "在岛上加一段速率。",
                                 new ToggleSwitch());
        probe = new SettingRow("network_probe_interval", "延迟探测间隔", "", new QSpinBox());
        folded = new SettingsSection("指标（高级）", {network, probe}, second, true);
        second->layout()->addWidget(folded);
        tabs->addTab("b", "第二", second);
        list.add_page("桌面组件", "island", page_shell("桌面组件", tabs));
        sidebar->setCurrentRow(0);
        QObject::connect(sidebar, &QListWidget::currentRowChanged, pages,
                         &QStackedWidget::setCurrentIndex);
        probe->hide();
        std::vector<QPointer<SettingRow>> rows;
        for (SettingRow* r : window.findChildren<SettingRow*>()) {
            rows.emplace_back(r);
        }
        search = std::make_unique<SettingsSearch>(
            SettingsSearchParts{&window, box, status, sidebar, pages}, rows);
        window.resize(600, 500);
        window.show();
    }
};

TEST(SettingsSearchReveal, TheNetworkSpeedQueryRevealsTheIslandNetworkRow) {
    RevealFixture f;
    f.box->setText("怎么看网速");
    ASSERT_EQ(f.search->matches(), std::vector<SettingRow*>{f.network});
    EXPECT_EQ(f.sidebar->currentRow(), 1);
    EXPECT_EQ(f.tabs->currentKey(), "b");
    EXPECT_TRUE(f.folded->toggle->isChecked());
    EXPECT_TRUE(f.network->property("searchMatch").toBool());
    EXPECT_EQ(f.status->text(), "1/1 · 灵动岛指标 · 网络");
    EXPECT_FALSE(f.status->isHidden());
    // The alias must be inside the query, not the other way round.
    EXPECT_TRUE(find_matches({f.network}, "行").empty());
    EXPECT_EQ(find_matches({f.network}, "看上行"), std::vector<SettingRow*>{f.network});
    f.box->setText("没有这一项");
    EXPECT_TRUE(f.search->matches().empty());
    EXPECT_EQ(f.status->text(), "未找到匹配的设置");
    EXPECT_FALSE(f.network->property("searchMatch").toBool());

    // A match that a switch hides says which switch.
    f.box->setText("延迟探测");
    EXPECT_EQ(f.status->text(), "1/1 · 延迟探测间隔（需先开启「灵动岛指标 · 网络」）");

    // Clearing keeps the page and hides the status.
    f.box->clear();
    EXPECT_TRUE(f.status->isHidden());
    EXPECT_EQ(f.sidebar->currentRow(), 1);
    EXPECT_FALSE(f.probe->property("searchMatch").toBool());
}

TEST(SettingsSearchReveal, ReturnAndArrowsStepAndWrapShiftReturnDoesNot) {
    RevealFixture f;
    // Three matches: two by their own words, one by the object name.
    f.box->setText("i");
    ASSERT_GE(f.search->matches().size(), 2u);
    const int n = static_cast<int>(f.search->matches().size());
    EXPECT_EQ(f.search->index(), 0);
    QTest::keyClick(f.box, Qt::Key_Up);
    EXPECT_EQ(f.search->index(), n - 1);
    QTest::keyClick(f.box, Qt::Key_Return);
    EXPECT_EQ(f.search->index(), 0);
    QTest::keyClick(f.box, Qt::Key_Down);
    EXPECT_EQ(f.search->index(), 1 % n);
    QTest::keyClick(f.box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(f.search->index(), 1 % n);
    EXPECT_TRUE(f.status->text().startsWith(QStringLiteral("%1/%2 · ").arg(1 % n + 1).arg(n)));
}

// ---------------------------------------------------------------- marks

TEST(RowDefaults, DefaultsComeFromTheFactoryTableInTheControlsUnit) {
    EXPECT_EQ(row_default("agent_sound_volume"), Json(65));
    EXPECT_EQ(row_default("collision_sound_volume"), Json(70));
    EXPECT_EQ(row_default("on_top"), Json(true));
    EXPECT_EQ(row_default("menu_theme"), Json("system"));
    EXPECT_EQ(row_default("balance_tier_peak"), Json(""));
    EXPECT_FALSE(row_default("dialogue_scope").has_value());
    EXPECT_FALSE(row_default("island_network").has_value());
    EXPECT_EQ(row_default_paths().size(), 28u);

    const struct {
        QVariant value;
        Json expected;
        bool equal;
    } cases[] = {
        {true, Json(1), true},
        {false, Json(0), true},
        {QString("1.0"), Json(1), true},
        {QString("abc"), Json("abc"), true},
        {QString("abc"), Json("abd"), false},
        {0.1 + 0.2, Json(0.3), true},
        {70, Json(70.0000001), true},
        {70, Json(71), false},
        {QString("0.5"), Json("0.50"), true},
        {QVariant(), Json(nullptr), true},
        {QVariant(), Json(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString() + " vs " + c.expected.dump());
        EXPECT_EQ(values_equal(c.value, c.expected), c.equal);
    }
}

// The rows and the key table agree: a form opened on a fresh configuration
// shows every row at its default, on every platform's set of rows.
TEST_F(SettingsNavigationTest, AFreshFormMarksNoRowAsModified) {
    auto config = std::make_shared<Config>(data_.config_home(), std::string());
    SettingsDialogOptions options;
    options.include_ai = true;
    options.rows =
        RowContext{true,
                   true,
                   true,
                   true,
                   {"cross_screen", "stream_capture", "chat", "voice", "festival", "dynamic_island",
                    "music", "todo", "agent_link", "quick_launch", "weather", "divination"}};
    ModernSettingsDialog dialog(config, nullptr, options);
    dialog.setAttribute(Qt::WA_DeleteOnClose, false);
    dialog.show();
    const QList<SettingRow*> rows = dialog.findChildren<SettingRow*>();
    ASSERT_GT(rows.size(), 100);
    int with_default = 0;
    for (SettingRow* r : rows) {
        const QString key = r->objectName().mid(int(sizeof(SETTING_ROW_PREFIX)) - 1);
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(r->modified_mark->isHidden());
        EXPECT_FALSE(r->hint_label->text().contains("默认："));
        with_default += row_default(key).has_value() ? 1 : 0;
    }
    EXPECT_GT(with_default, 60) << "the marks know the defaults of the rows";
}

TEST_F(SettingsNavigationTest, ModifiedRowsAreMarkedAndResetPutsTheControlBack) {
    const auto dialog = open({{"collision_sound_volume", 0.5},
                              {"balance_tier_label_peak", "高峰啦"},
                              {"dialogue_mode", "raviz_ored"}});
    const auto marked = [&](const QString& key) {
        return !row(*dialog, key)->modified_mark->isHidden();
    };
    for (const char* key : {"on_top", "todo_reminder_lead_minutes", "menu_theme", "dialogue_scope",
                            "light_background"}) {
        EXPECT_FALSE(marked(key)) << key;
    }

    // A toggle: mark, default line and reset button come and go together.
    SettingRow* on_top = row(*dialog, "on_top");
    dialog->control<ToggleSwitch>("on_top_check")->setChecked(false);
    EXPECT_TRUE(marked("on_top"));
    EXPECT_EQ(on_top->modified_mark->text(), "· 已修改 · 默认：开");
    EXPECT_FALSE(on_top->default_reset_button->isHidden());
    dialog->control<ToggleSwitch>("on_top_check")->setChecked(true);
    EXPECT_FALSE(marked("on_top"));
    EXPECT_FALSE(on_top->modified_mark->text().contains("默认："));
    EXPECT_TRUE(on_top->default_reset_button->isHidden());

    // A select names the default by its item's text.
    auto* theme = dialog->control<ModernSelect>("menu_theme_select");
    theme->setCurrentData("dark");
    EXPECT_TRUE(row(*dialog, "menu_theme")->modified_mark->text().endsWith("默认：跟随系统"));

    // A stored fraction shown as percent: default 70 with the unit.
    SettingRow* volume = row(*dialog, "collision_sound_volume");
    auto* spin = qobject_cast<QSpinBox*>(volume->control);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), 50);
    EXPECT_TRUE(volume->modified_mark->text().endsWith("默认：70" + spin->suffix()));
    spin->setEnabled(true);
    dialog->default_marks->reset(volume);
    EXPECT_EQ(spin->value(), 70);
    EXPECT_TRUE(volume->modified_mark->isHidden());

    // Empty default text.
    EXPECT_TRUE(row(*dialog, "balance_tier_peak")->modified_mark->text().endsWith("默认：（空）"));

    // A disabled control shows the mark but offers no reset.
    auto* peak = row(*dialog, "balance_tier_peak");
    peak->control->setEnabled(false);
    dialog->default_marks->refresh();
    EXPECT_FALSE(peak->modified_mark->isHidden());
    EXPECT_TRUE(peak->default_reset_button->isHidden());

    // The search finds a modified row by its default line.
    const auto hits = keys_of(find_matches(dialog->search->rows(), "默认："));
    EXPECT_NE(std::find(hits.begin(), hits.end(), "balance_tier_peak"), hits.end());

    // A reset clicks through the row's button like a user edit.
    SettingRow* mode = row(*dialog, "dialogue_mode");
    EXPECT_TRUE(marked("dialogue_mode"));
    QTest::mouseClick(mode->default_reset_button, Qt::LeftButton);
    EXPECT_EQ(dialog->control<ModernSelect>("dialogue_mode_select")->currentData().toString(),
              "legacy");
    EXPECT_FALSE(marked("dialogue_mode"));
}

TEST_F(SettingsNavigationTest, ResettingAnInstantToggleWritesTheConfigurationAtOnce) {
    const auto dialog = open({{"agent_link", {{"sound_enabled", true}}}});
    SettingRow* sound = row(*dialog, "agent_sound_enabled");
    ASSERT_FALSE(sound->modified_mark->isHidden());
    dialog->default_marks->reset(sound);
    Config reread(data_.config_home(), std::string());
    EXPECT_EQ(reread.get("agent_link")["sound_enabled"], Json(false));
    // A reset of an ordinary row changes only the control.
    dialog->control<ModernSelect>("scale_combo")->setCurrentIndex(0);
    dialog->default_marks->reset(row(*dialog, "scale"));
    Config again(data_.config_home(), std::string());
    EXPECT_EQ(again.get("agent_link")["sound_enabled"], Json(false));
    EXPECT_TRUE(row(*dialog, "scale")->modified_mark->isHidden());
}

// ---------------------------------------------------------------- guide

TEST_F(SettingsNavigationTest, PagesCarryDescriptionsAnchorsAndPastEndPadding) {
    EXPECT_EQ(section_guide_size(), 65);
    EXPECT_EQ(section_description("应用启动"), "开机后要不要自动把桌宠叫起来。");
    EXPECT_TRUE(section_description("没有这一节").isEmpty());

    const auto dialog = open();
    dialog->resize(800, 560);
    dialog->select_page("常规");
    const QList<SettingsSection*> launch = dialog->findChildren<SettingsSection*>();
    auto general = std::find_if(launch.begin(), launch.end(),
                                [](SettingsSection* s) { return s->title() == "应用启动"; });
    ASSERT_NE(general, launch.end());
    EXPECT_EQ((*general)->description_label->text(), "开机后要不要自动把桌宠叫起来。");
    EXPECT_EQ(dialog->dialogue_phrases_box->description_label->text(),
              "每个事件各说什么，逐条改；不改也能正常用。");

    // The automation domain has many blocks and overflows: the bar shows,
    // and a chip puts its block 8 px below the top of the view.
    dialog->select_page("自动化与联动");
    QWidget* page = dialog->pages->currentWidget();
    auto* bar = page->findChild<SettingsAnchorBar*>("settingsPageAnchors");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(test::wait_for([&] { return !bar->isHidden(); }));
    EXPECT_GE(bar->block_count(), ANCHOR_MIN_BLOCKS);
    auto chips = bar->findChildren<QPushButton*>("settingsPageAnchor");
    ASSERT_FALSE(chips.empty());
    QPushButton* last = chips.back();
    EXPECT_TRUE(last->accessibleName().startsWith("跳到「"));
    last->click();
    auto* scroll = page->findChild<QScrollArea*>("settingsScroll");
    QWidget* block = blocks_in_layout_order(scroll->widget()).back().second;
    EXPECT_EQ(block->mapTo(scroll->widget(), QPoint()).y() - scroll->verticalScrollBar()->value(),
              ANCHOR_TARGET_OFFSET);
    // The bar's place is kept while it is hidden: the view does not move
    // when it comes or goes.
    const QRect view = scroll->geometry();
    bar->hide();
    page->layout()->activate();
    EXPECT_EQ(scroll->geometry(), view);
    bar->show();
    page->layout()->activate();
    EXPECT_EQ(scroll->geometry(), view);

    // 常规 has four blocks and fits: no bar, no padding.
    dialog->resize(800, 2000);
    dialog->select_page("常规");
    QWidget* general_page = dialog->pages->currentWidget();
    auto* general_bar = general_page->findChild<SettingsAnchorBar*>("settingsPageAnchors");
    ASSERT_TRUE(test::wait_for([&] { return general_bar->isHidden(); }));
    auto* content = general_page->findChild<QScrollArea*>("settingsScroll")->widget();
    EXPECT_EQ(content->layout()->contentsMargins().bottom(), 0);
}

TEST(FlowLayoutChips, AChipWiderThanTheBarStandsAlone) {
    QWidget bar;
    auto* flow = new FlowLayout(&bar);
    auto* a = new QPushButton("短", &bar);
    auto* wide = new QPushButton(QString(60, QChar(u'长')), &bar);
    auto* b = new QPushButton("短", &bar);
    for (QWidget* w :
         {static_cast<QWidget*>(a), static_cast<QWidget*>(wide), static_cast<QWidget*>(b)}) {
        flow->addWidget(w);
    }
    const int width = wide->sizeHint().width() - 10;
    bar.resize(width, flow->heightForWidth(width));
    flow->setGeometry(QRect(0, 0, width, bar.height()));
    EXPECT_EQ(a->y(), 0);
    EXPECT_GT(wide->y(), a->y());
    EXPECT_GT(b->y(), wide->y());
    EXPECT_EQ(flow->heightForWidth(width), b->y() + b->sizeHint().height());
}

}  // namespace
}  // namespace pet::settings
