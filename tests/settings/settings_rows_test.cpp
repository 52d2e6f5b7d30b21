#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>

#include "pet/settings/collapsible_group.h"
#include "pet/settings/reveal_settings_row.h"
#include "pet/settings/setting_row.h"
#include "pet/settings/settings_card.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_tab_container.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {
namespace {

SettingRow* make_row(const QString& key, QWidget* parent = nullptr, const QString& hint = {}) {
    return new SettingRow(key, "标题 " + key, hint, new ToggleSwitch(), parent);
}

TEST(SettingRow, KeyNamesTheRowWhereverItMoves) {
    QWidget first_page;
    QWidget second_page;
    SettingRow* row = make_row("autostart", &first_page);
    EXPECT_EQ(row->objectName(), "settingRow_autostart");
    EXPECT_FALSE(row->property("stackedControl").toBool());
    EXPECT_FALSE(row->property("responsiveStacked").toBool());
    row->setParent(&second_page);
    EXPECT_EQ(second_page.findChild<SettingRow*>("settingRow_autostart"), row);
    EXPECT_EQ(first_page.findChild<SettingRow*>("settingRow_autostart"), nullptr);

    SettingRow stacked("font", "字体", "", new QLineEdit(), nullptr, true);
    EXPECT_TRUE(stacked.property("stackedControl").toBool());
    EXPECT_TRUE(stacked.property("responsiveStacked").toBool());
}

// A style sheet selects search hits by the bare class name.
TEST(SettingRow, StyleSheetTypeSelectorMatchesSettingRow) {
    QWidget page;
    page.setStyleSheet("SettingRow[searchMatch=\"true\"] { background: #ff0000; }");
    SettingRow* row = make_row("x", &page);
    row->setProperty("searchMatch", true);
    row->setAttribute(Qt::WA_StyledBackground);
    row->resize(400, 60);
    page.resize(400, 60);
    row->style()->unpolish(row);
    row->style()->polish(row);
    QImage image(row->size(), QImage::Format_ARGB32);
    row->render(&image);
    EXPECT_EQ(image.pixelColor(2, 2), QColor("#ff0000"));
}

TEST(SettingRow, AccessibilityTakesTitleAndHintOnlyWhenUnset) {
    auto* named = new QLineEdit();
    named->setAccessibleName("已有名字");
    SettingRow kept("a", "标题", "提示", named);
    EXPECT_EQ(named->accessibleName(), "已有名字");
    EXPECT_EQ(named->accessibleDescription(), "提示");
    auto* plain = new QLineEdit();
    SettingRow empty_hint("b", "标题", "", plain);
    EXPECT_EQ(plain->accessibleName(), "标题");
    EXPECT_TRUE(plain->accessibleDescription().isEmpty());
    EXPECT_EQ(empty_hint.default_reset_button->accessibleName(), "把「标题」改回默认值");
    EXPECT_FALSE(empty_hint.default_reset_button->autoDefault());
}

TEST(SettingRow, InlineThresholdClampsTheTitle) {
    struct Case {
        int title;
        int control_min;
        int control_hint;
        std::optional<int> inline_width;
        int required;
    };
    const Case cases[] = {
        {100, 0, 38, std::nullopt, 32 + 180 + 18 + 38},
        {500, 0, 38, std::nullopt, 32 + 320 + 18 + 38},
        {250, 120, 90, std::nullopt, 32 + 250 + 18 + 120},
        {250, 120, 90, 300, 32 + 250 + 18 + 300},
        {250, 120, 90, 10, 32 + 250 + 18 + 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(
            inline_row_required_width({c.title, c.control_min, c.control_hint, c.inline_width}),
            c.required);
    }
}

TEST(SettingRow, NarrowInlineRowStacksAndComesBack) {
    auto* control = new QLineEdit();
    control->setFixedWidth(200);
    SettingRow row("k", "短标题", "", control);
    const int required = 32 + 180 + 18 + 200;
    auto* box = qobject_cast<QBoxLayout*>(row.layout());
    ASSERT_NE(box, nullptr);
    row.show();
    row.resize(required - 1, 80);
    EXPECT_TRUE(row.property("responsiveStacked").toBool());
    EXPECT_EQ(box->direction(), QBoxLayout::TopToBottom);
    EXPECT_EQ(box->spacing(), 7);
    row.resize(required + 40, 80);
    EXPECT_FALSE(row.property("responsiveStacked").toBool());
    EXPECT_EQ(box->direction(), QBoxLayout::LeftToRight);
    EXPECT_EQ(box->spacing(), 18);
    row.resize(required + 80, 80);
    EXPECT_FALSE(row.property("responsiveStacked").toBool());
}

TEST(SettingRow, ScopeNoteLeavesTheHintOnce) {
    const QString note = "（影响所有桌宠）";
    struct Case {
        const char* name;
        QString hint;
        QString hint_after;
    };
    const Case cases[] = {
        {"ends with the note", "对所有桌宠生效 （影响所有桌宠）  ", "对所有桌宠生效"},
        {"does not end with it", "（影响所有桌宠）之外的说明", "（影响所有桌宠）之外的说明"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* control = new QLineEdit();
        SettingRow row("k", "标题", c.hint, control);
        row.set_scope_note(note);
        EXPECT_EQ(row.hint_label->text(), c.hint_after);
        EXPECT_EQ(row.scope_note->text(), note);
        EXPECT_FALSE(row.scope_note->isHidden());
        EXPECT_FALSE(row.scope_separator->isHidden());
        row.set_scope_note(note);
        EXPECT_EQ(control->accessibleDescription().count(note), 1);
        row.set_scope_note({});
        EXPECT_TRUE(row.scope_note->isHidden());
        EXPECT_TRUE(row.scope_separator->isHidden());
    }
}

TEST(SettingRow, DefaultStateKeepsOneDefaultLineInThePlaceOfTheMark) {
    for (const bool stacked : {false, true}) {
        SCOPED_TRACE(stacked ? "stacked" : "inline");
        SettingRow row("k", "标题", "说明", new QLineEdit(), nullptr, stacked);
        row.resize(stacked ? 300 : 640, row.sizeHint().height());
        row.show();
        row.layout()->activate();
        const QRect control_before = row.control->geometry();
        const int height_before = row.sizeHint().height();

        row.hint_label->setText(row.hint_label->text() + "（附加）");
        row.set_default_state(QString("甲"), true);
        row.set_default_state(QString("乙"), true);
        EXPECT_EQ(row.hint_label->text(), "说明（附加）") << "the hint stays as it was";
        EXPECT_EQ(row.modified_mark->text(), "· 已修改 · 默认：乙");
        EXPECT_FALSE(row.modified_mark->isHidden());
        EXPECT_FALSE(row.default_reset_button->isHidden());
        row.layout()->activate();
        // Nothing under the pointer moves when the mark first shows.
        EXPECT_EQ(row.control->geometry(), control_before);
        EXPECT_EQ(row.sizeHint().height(), height_before);

        row.set_default_state(QString("乙"), false);
        EXPECT_FALSE(row.modified_mark->isHidden());
        EXPECT_TRUE(row.default_reset_button->isHidden());
        row.set_default_state(std::nullopt, true);
        EXPECT_EQ(row.modified_mark->text(), "· 已修改");
        EXPECT_TRUE(row.modified_mark->isHidden());
        EXPECT_TRUE(row.default_reset_button->isHidden());
        row.layout()->activate();
        EXPECT_EQ(row.control->geometry(), control_before);
    }
}

TEST(SettingsCard, DividersOnlyBetweenShownRows) {
    struct Case {
        const char* name;
        std::vector<bool> hidden;
        std::vector<bool> shown;
    };
    const Case cases[] = {
        {"A hidden", {true, false, false}, {false, false, true}},
        {"only C shown", {true, true, false}, {false, false, false}},
        {"B hidden", {false, true, false}, {false, false, true}},
        {"all shown", {false, false, false}, {false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(card_separators_shown(c.hidden), c.shown);
    }
    SettingRow* a = make_row("a");
    SettingRow* b = make_row("b");
    SettingRow* c = make_row("c");
    SettingsCard card({a, b, c});
    a->hide();
    card.refresh_separators();
    ASSERT_EQ(card.separators.size(), 2u);
    EXPECT_TRUE(card.separators[0]->isHidden());
    EXPECT_FALSE(card.separators[1]->isHidden());
    EXPECT_EQ(card.separators[1]->objectName(), "cardSeparator");
    EXPECT_EQ(card.separators[1]->height(), 1);
}

TEST(SettingsSection, FollowsItsRowsDependencies) {
    SettingRow* a = make_row("a");
    SettingRow* b = make_row("b");
    a->visibility_dependencies = {{"parent", false}};
    b->visibility_dependencies = {{"parent", true}, {"self_talk", false}};
    SettingsSection section("标题", {a, b});
    section.refresh_dependency_visibility();
    EXPECT_TRUE(section.isHidden());
    b->visibility_dependencies["self_talk"] = true;
    section.refresh_dependency_visibility();
    EXPECT_FALSE(section.isHidden());
    SettingsSection empty("空", {});
    empty.refresh_dependency_visibility();
    EXPECT_TRUE(empty.isHidden());
}

TEST(SettingsSection, AdvancedSectionUnfoldsFromItsHeader) {
    SettingsSection section("高级", {make_row("a")}, nullptr, true, "说明");
    ASSERT_NE(section.toggle, nullptr);
    EXPECT_TRUE(section.card->isHidden());
    EXPECT_EQ(section.toggle->chevron()->text(), QString::fromUtf8("›"));
    EXPECT_EQ(section.toggle->accessibleName(), "展开高级");
    EXPECT_EQ(section.toggle->sizeHint(), QSize(240, 42));
    section.toggle->setChecked(true);
    EXPECT_FALSE(section.card->isHidden());
    EXPECT_EQ(section.toggle->chevron()->text(), QString::fromUtf8("⌄"));
    EXPECT_TRUE(section.toggle->accessibleName().startsWith("收起"));
    section.show();
    section.toggle->resize(300, 42);
    EXPECT_EQ(section.toggle->chevron()->geometry(), QRect(264, 0, 28, 42));
    EXPECT_FALSE(section.description_label->isHidden());
    section.set_description({});
    EXPECT_TRUE(section.description_label->isHidden());
}

TEST(SettingsTabContainer, SignalsOnEverySelectionButNotTheFirstTab) {
    SettingsTabContainer tabs;
    QSignalSpy spy(&tabs, &SettingsTabContainer::currentKeyChanged);
    EXPECT_TRUE(tabs.currentKey().isEmpty());
    tabs.addTab("one", "第一", new QWidget());
    tabs.addTab("two", "第二", new QWidget());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(tabs.currentKey(), "one");
    EXPECT_TRUE(tabs.buttons()[0]->isChecked());
    tabs.buttons()[0]->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toString(), "one");
    tabs.setCurrentIndex(9);
    tabs.setCurrentKey("missing");
    EXPECT_EQ(spy.count(), 0);
    tabs.setCurrentKey("two");
    EXPECT_EQ(tabs.currentKey(), "two");
    EXPECT_TRUE(tabs.buttons()[1]->isChecked());
    EXPECT_EQ(tabs.buttons()[1]->accessibleName(), "切换到第二");
    EXPECT_EQ(tabs.keys(), QStringList({"one", "two"}));
}

TEST(SettingsTabContainer, StackSizeFollowsOnlyTheCurrentPage) {
    SettingsTabContainer tabs;
    auto* narrow = new QWidget();
    narrow->setMinimumSize(100, 40);
    auto* wide = new QWidget();
    wide->setMinimumSize(900, 300);
    tabs.addTab("n", "窄", narrow);
    tabs.addTab("w", "宽", wide);
    EXPECT_EQ(tabs.stack->minimumSizeHint(), QSize(0, narrow->minimumSizeHint().height()));
    EXPECT_EQ(tabs.stack->sizeHint(), narrow->sizeHint());
}

TEST(RevealSettingsRow, UnfoldsSectionsGroupsAndSelectsTheTab) {
    QWidget page;
    auto* tabs = new SettingsTabContainer(&page);
    tabs->addTab("first", "一", new QWidget());
    auto* second = new QWidget();
    tabs->addTab("second", "二", second);
    SettingRow* row = make_row("deep");
    auto* section = new SettingsSection("高级", {row}, second, true);
    QSignalSpy spy(tabs, &SettingsTabContainer::currentKeyChanged);
    std::vector<QString> order;
    row->reveal_fold = [&] {
        order.push_back("fold");
        EXPECT_FALSE(section->toggle->isChecked());
    };
    reveal_settings_row(row, &page);
    EXPECT_EQ(order, std::vector<QString>{"fold"});
    EXPECT_TRUE(section->toggle->isChecked());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "second");

    QWidget group_page;
    auto* group = new CollapsibleGroup("分组", &group_page);
    SettingRow* member = make_row("member");
    SettingsSection* sub = group->add_group("小节", {member, nullptr});
    EXPECT_EQ(sub->rows.size(), 1u);
    EXPECT_FALSE(group->is_expanded());
    EXPECT_TRUE(group->body->isHidden());
    EXPECT_EQ(group->toggle->accessibleName(), "展开分组");
    reveal_settings_row(member, &group_page);
    EXPECT_TRUE(group->is_expanded());
    EXPECT_FALSE(group->body->isHidden());
    EXPECT_EQ(group->toggle->accessibleName(), "收起分组");
}

}  // namespace
}  // namespace pet::settings
