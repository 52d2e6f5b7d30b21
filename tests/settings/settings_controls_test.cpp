#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <QtGui/QPainter>

#include "pet/settings/browser_control_style.h"
#include "pet/settings/browser_spin_box.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/settings_menu_button.h"
#include "pet/settings/settings_popup_menu.h"
#include "pet/settings/toggle_switch.h"
#include "tests/settings/settings_test_support.h"

namespace pet::settings {
namespace {

using test::render;

TEST(ModernSelect, SignalsOnlyOnARealChange) {
    ModernSelect select;
    QSignalSpy spy(&select, &ModernSelect::currentIndexChanged);
    EXPECT_EQ(select.currentIndex(), -1);
    select.addItem("一", 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toInt(), 0);
    select.addItem("二", 2);
    select.addItem("三", 3);
    select.setCurrentIndex(0);
    select.setCurrentIndex(5);
    select.setCurrentData(42);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(select.currentIndex(), 0);
    select.setCurrentData(3);
    EXPECT_EQ(select.currentIndex(), 2);
    EXPECT_EQ(select.currentText(), "三");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(select.itemData(7).isValid());
    EXPECT_TRUE(select.itemText(-1).isEmpty());
    select.clear();
    EXPECT_EQ(select.currentIndex(), -1);
    EXPECT_EQ(spy.count(), 1);
}

TEST(ModernSelect, DisabledItemIsGreyInThePopupButSelectableByCode) {
    ModernSelect select;
    select.resize(132, 32);
    select.addItem("可用", "a");
    select.addItem("不可用", "b");
    select.setItemDisabled(1);
    select.showPopup();
    ASSERT_NE(select.popup(), nullptr);
    const QList<QAction*> actions = select.popup()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    select.popup()->hide();
    select.setCurrentIndex(1);
    EXPECT_EQ(select.currentData().toString(), "b");
    // The popup is rebuilt from the items on every opening.
    select.setItemDisabled(1, false);
    select.showPopup();
    EXPECT_TRUE(select.popup()->actions()[1]->isEnabled());
    auto* current = qobject_cast<SettingsPopupAction*>(select.popup()->actions()[1]);
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isChecked());
    select.popup()->actions()[0]->trigger();
    EXPECT_EQ(select.currentIndex(), 0);
    select.popup()->hide();
}

TEST(ModernSelect, WidthSuggestionAndClippedTextArea) {
    ModernSelect select;
    select.addItem("短");
    const QString longest = "一个相当长的选项文字";
    select.addItem(longest);
    EXPECT_EQ(select.suggestedWidth(), select.fontMetrics().horizontalAdvance(longest) + 34);
    EXPECT_EQ(select.width(), 132);
    EXPECT_EQ(select.text_rect(), QRect(10, 0, 98, 32));
}

TEST(ModernSelect, PopupOpensUnderTheSelectAtLeastAsWide) {
    QWidget host;
    host.resize(400, 300);
    auto* select = new ModernSelect(&host);
    select->move(20, 30);
    select->addItem("甲");
    select->addItem("乙");
    host.show();
    select->showPopup();
    SettingsPopupMenu* popup = select->popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_GE(popup->width(), 132);
    EXPECT_EQ(popup->objectName(), "SettingsPopup");
    EXPECT_EQ(popup->property("menuStyle").toString(), "modern");
    EXPECT_TRUE(popup->property("settingsPopup").toBool());
    EXPECT_EQ(popup->pos(), select->mapToGlobal(QPoint(0, select->height() - 1 + 4)));
    const QRect item = popup->actionGeometry(popup->actions()[0]);
    EXPECT_EQ(SettingsPopupMenu::check_mark_anchor(item).x(), item.right() - 17);
    popup->hide();
}

// The painted colours follow the settings window's darkness, not the
// system's, when the window publishes one.
TEST(PaintedControls, FollowSettingsDarkBeforeTheSystem) {
    test::DarkSystemPalette dark_system;
    struct Case {
        const char* name;
        QVariant settings_dark;
        QColor select_fill;
        QColor switch_off_track;
    };
    const Case cases[] = {
        {"window says light", false, QColor("#ffffff"), QColor("#dedede")},
        {"no window: the system", QVariant(), QColor("#2e2e35"), QColor("#3a3a42")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        if (c.settings_dark.isValid()) {
            window.setProperty("settingsDark", c.settings_dark);
        }
        auto* select = new ModernSelect(&window);
        auto* toggle = new ToggleSwitch(&window);
        select->addItem("x");
        EXPECT_EQ(render(*select).pixelColor(60, 16), c.select_fill);
        EXPECT_EQ(render(*toggle).pixelColor(34, 11), c.switch_off_track);
    }
}

TEST(ToggleSwitch, KnobAndTrackFollowTheState) {
    ToggleSwitch toggle;
    EXPECT_EQ(toggle.size(), QSize(38, 22));
    toggle.setProperty("settingsDark", false);
    toggle.setChecked(true);
    QImage on = render(toggle);
    EXPECT_EQ(on.pixelColor(28, 11), QColor("#ffffff"));  // knob centre at 19 + 9
    EXPECT_EQ(on.pixelColor(6, 11), QColor("#0a84ff"));
    toggle.setChecked(false);
    QImage off = render(toggle);
    EXPECT_EQ(off.pixelColor(11, 11), QColor("#ffffff"));  // knob centre at 2 + 9
    EXPECT_EQ(off.pixelColor(32, 11), QColor("#dedede"));
    EXPECT_EQ(ToggleSwitch::knob_rect(true).x(), 19);
    EXPECT_EQ(ToggleSwitch::knob_rect(false).x(), 2);
}

TEST(SettingsMenuButton, DisabledOrMenulessButtonOpensNothing) {
    SettingsMenuButton button("添加");
    button.resize(120, 30);
    button.click();  // no menu: nothing happens
    auto* menu = new SettingsPopupMenu(&button);
    menu->addAction("一");
    button.setPopupMenu(menu);
    EXPECT_EQ(menu->objectName(), "SettingsPopup");
    button.setEnabled(false);
    button.showPopup();
    EXPECT_FALSE(menu->isVisible());
    button.setEnabled(true);
    button.showPopup();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_GE(menu->width(), 120);
    menu->hide();
}

// The chevron's ink: by theme while enabled, grey when disabled.
TEST(PaintedControls, ChevronInkFollowsStateAndTheme) {
    struct Case {
        bool dark;
        bool enabled;
        QColor ink;
    };
    const Case cases[] = {{false, true, QColor("#62676d")},
                          {true, true, QColor("#a8adb4")},
                          {false, false, QColor("#aeb2b7")},
                          {true, false, QColor("#aeb2b7")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dark " << c.dark << " enabled " << c.enabled);
        BrowserSpinBox spin;
        spin.setProperty("settingsDark", c.dark);
        spin.setEnabled(c.enabled);
        QImage canvas(92, 30, QImage::Format_ARGB32);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        draw_chevron(painter, &spin, 15, true);
        painter.end();
        QColor most_opaque(Qt::transparent);
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                if (canvas.pixelColor(x, y).alpha() > most_opaque.alpha()) {
                    most_opaque = canvas.pixelColor(x, y);
                }
            }
        }
        ASSERT_GT(most_opaque.alpha(), 128);
        EXPECT_NEAR(most_opaque.red(), c.ink.red(), 3);
        EXPECT_NEAR(most_opaque.green(), c.ink.green(), 3);
        EXPECT_NEAR(most_opaque.blue(), c.ink.blue(), 3);
    }
}

}  // namespace
}  // namespace pet::settings
