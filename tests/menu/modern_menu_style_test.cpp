#include <gtest/gtest.h>
#include <QtCore/QElapsedTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "pet/menu/menu_entries.h"
#include "pet/menu/modern_check_layer.h"
#include "pet/menu/modern_menu_style.h"
#include "pet/menu/responsive_menu_style.h"
#include "pet/menu/stay_open_menu_filter.h"
#include "tests/support/process_events_until.h"
#include "tests/support/virtual_desktop.h"

namespace pet::menu {
namespace {

QPalette palette_with_window(const QColor& window) {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

// Events until `done` holds, within a bound generous for a loaded machine.
template <typename Done>
bool wait_until(Done done, int bound_ms = 10000) {
    return pet::testing::process_events_until(done, bound_ms);
}

TEST(ModernMenuStyle, WritesMarkersAndResolvesThemeFromThePalette) {
    struct Case {
        const char* theme;
        QColor window;
        bool dark;
    };
    const Case cases[] = {
        {"system", QColor("#202020"), true}, {"system", QColor("#f0f0f0"), false},
        {"light", QColor("#202020"), false}, {"dark", QColor("#f0f0f0"), true},
        {"sepia", QColor("#202020"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        QMenu menu;
        menu.setPalette(palette_with_window(c.window));
        const Json record = {{"theme", c.theme}, {"corner_radius", 30}, {"density", "compact"}};
        apply_modern_menu_style(&menu, record);
        EXPECT_EQ(menu.objectName(), QStringLiteral("modernContextMenu"));
        EXPECT_EQ(menu.property("menuStyle").toString(), QStringLiteral("modern"));
        EXPECT_EQ(menu.property("modernTheme").toString(), QString::fromLatin1(c.theme));
        EXPECT_EQ(menu.property("modernDensity").toString(), QStringLiteral("compact"));
        EXPECT_EQ(menu.property("modernCornerRadius").toInt(), 18);
        EXPECT_EQ(menu.property("modernDark").toBool(), c.dark);
        // The record as given, before clamping.
        EXPECT_EQ(menu_appearance_of(&menu)["corner_radius"], 30);
        EXPECT_TRUE(menu.styleSheet().contains(c.dark ? "rgba(37, 37, 37, 240)"
                                                      : "rgba(255, 255, 255, 240)"));
    }
}

TEST(ModernMenuStyle, HairlineBorderFollowsTheMenuWhenItShows) {
    for (const char* theme : {"dark", "light"}) {
        SCOPED_TRACE(theme);
        QMenu menu;
        apply_modern_menu_style(&menu, Json{{"theme", theme}});
        apply_modern_menu_style(&menu, Json{{"theme", theme}});  // styled twice, one border
        menu.addAction(QStringLiteral("entry"));
        ASSERT_EQ(menu.findChildren<ModernHairlineBorder*>().size(), 1);
        auto* border = menu.findChild<ModernHairlineBorder*>();
        EXPECT_FALSE(border->isVisible());
        EXPECT_TRUE(border->testAttribute(Qt::WA_TransparentForMouseEvents));
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(wait_until([&] { return border->isVisible(); }));
        EXPECT_EQ(border->geometry(), menu.rect());
        QImage line(border->size(), QImage::Format_ARGB32);
        line.fill(Qt::transparent);
        border->render(&line, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_EQ(line.pixelColor(border->width() / 2, 0).name(),
                  QString(theme == std::string("dark") ? "#555555" : "#d8d8d8"));
        EXPECT_EQ(line.pixelColor(border->width() / 2, border->height() / 2).alpha(), 0);
        menu.hide();
    }
}

TEST(ModernMenuStyle, SubmenusInheritTheLookAlsoFromAnEmptyRecord) {
    QMenu root;
    apply_modern_menu_style(&root, Json::object());
    QMenu* plain = add_submenu(&root, QStringLiteral("sub"));
    EXPECT_EQ(plain->property("menuStyle").toString(), QStringLiteral("modern"));
    EXPECT_EQ(plain->property("modernTheme").toString(), QStringLiteral("system"));
    EXPECT_EQ(plain->property("modernDensity").toString(), QStringLiteral("standard"));
    EXPECT_EQ(plain->property("modernCornerRadius").toInt(), 12);

    QMenu styled;
    const Json record = {{"theme", "dark"},
                         {"corner_radius", 8},
                         {"ui_font_size", 16},
                         {"dark_background", "#112233"},
                         {"translucent", false}};
    apply_modern_menu_style(&styled, record);
    QMenu* child = add_submenu(&styled, QStringLiteral("sub"), QStringLiteral("speed"));
    QMenu* grandchild = add_submenu(child, QStringLiteral("deeper"));
    for (QMenu* menu : {child, grandchild}) {
        EXPECT_TRUE(menu->property("modernDark").toBool());
        EXPECT_EQ(menu->property("modernCornerRadius").toInt(), 8);
        EXPECT_EQ(menu->font().pixelSize(), 16);
        EXPECT_TRUE(menu->styleSheet().contains("background-color: #112233;"));
    }
    EXPECT_FALSE(child->icon().isNull());
    EXPECT_EQ(child->parent(), &styled);
}

TEST(ModernMenuStyle, ResponsiveStyleOverridesSubmenuTimingOnTheWholeTree) {
    QMenu root;
    QMenu* sub = root.addMenu(QStringLiteral("sub"));
    install_responsive_menu_style(&root);
    struct Case {
        QStyle::StyleHint hint;
        int value;
    };
    const Case cases[] = {{QStyle::SH_Menu_Scrollable, 1},
                          {QStyle::SH_Menu_SubMenuPopupDelay, 60},
                          {QStyle::SH_Menu_SubMenuSloppyCloseTimeout, 120},
                          {QStyle::SH_Menu_SubMenuSloppySelectOtherActions, 1},
                          {QStyle::SH_Menu_SubMenuUniDirection, 0},
                          {QStyle::SH_Menu_SubMenuUniDirectionFailCount, 1}};
    for (QMenu* menu : {&root, sub}) {
        auto* style = qobject_cast<ResponsiveMenuStyle*>(menu->style());
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->parent(), menu);
        for (const Case& c : cases) {
            EXPECT_EQ(style->styleHint(c.hint, nullptr, menu), c.value) << c.hint;
        }
    }
}

// Opens the entry's submenu from the keyboard, as Right does.
QMenu* open_submenu(QMenu& menu, QAction* entry) {
    menu.setActiveAction(entry);
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(&menu, &right);
    QMenu* sub = entry->menu();
    return wait_until([sub] { return sub->isVisible(); }) ? sub : nullptr;
}

TEST(ModernMenuStyle, AMenuTallerThanTheScreenFitsItAndShowsAnArrowWhereItScrolls) {
    QMenu menu;
    apply_modern_menu_style(&menu, Json{{"theme", "light"}, {"translucent", false}});
    for (int i = 0; i < 80; ++i) {
        menu.addAction(QStringLiteral("第 %1 项").arg(i));
    }
    install_responsive_menu_style(&menu);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GT(menu.sizeHint().height(), area.height());
    menu.popup(area.topLeft() + QPoint(20, 20));
    ASSERT_TRUE(wait_until([&] { return menu.isVisible(); }));
    EXPECT_TRUE(area.contains(menu.geometry()))
        << menu.geometry().y() << "+" << menu.geometry().height() << " on " << area.height();

    QImage shot(menu.size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    menu.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    shot.save(
        QString::fromStdString(pet::testing::artifact_path("menu_scrolling_bottom.png").string()));
    // The band along the bottom edge carries a chevron: dark pixels on the
    // panel, in its middle.
    const int top = shot.height() - 7 - MENU_SCROLLER_HEIGHT_PX;
    int dark = 0;
    for (int y = top; y < shot.height() - 7; ++y) {
        for (int x = shot.width() / 2 - 12; x <= shot.width() / 2 + 12; ++x) {
            dark += qGray(shot.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    EXPECT_GE(dark, 6) << "no arrow shows that the menu scrolls";
    menu.hide();
}

TEST(ModernMenuStyle, ASubmenuNearTheRightEdgeOpensOnTheSideWithRoom) {
    QMenu root;
    apply_modern_menu_style(&root, Json{{"theme", "light"}});
    root.addAction(QStringLiteral("上面一项"));
    QMenu* second = add_submenu(&root, QStringLiteral("第二层菜单"));
    second->addAction(QStringLiteral("一项"));
    QMenu* third = add_submenu(second, QStringLiteral("第三层菜单"));
    third->addAction(QStringLiteral("最里面的一项"));
    install_responsive_menu_style(&root);

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    root.popup(QPoint(area.right() - root.sizeHint().width() - 4, area.top() + 40));
    ASSERT_TRUE(wait_until([&] { return root.isVisible(); }));
    ASSERT_EQ(open_submenu(root, second->menuAction()), second);
    // No room on the right: the second level opens on the left.
    ASSERT_LT(second->geometry().left(), root.geometry().left());
    ASSERT_EQ(open_submenu(*second, third->menuAction()), third);
    EXPECT_FALSE(third->geometry().intersects(root.geometry()))
        << "the third level opened back over the root menu at " << third->geometry().x();
    EXPECT_LT(third->geometry().left(), second->geometry().left());
    EXPECT_TRUE(area.contains(third->geometry()));
    root.hide();
}

QPoint centre_of(QMenu& menu, QAction* action) {
    return menu.actionGeometry(action).center();
}

// A press and a release over the entry, as a click delivers them.
void click(QMenu& menu, QAction* action, Qt::MouseButton button) {
    const QPointF at = centre_of(menu, action);
    QMouseEvent press(QEvent::MouseButtonPress, at, menu.mapToGlobal(at), button, button,
                      Qt::NoModifier);
    QApplication::sendEvent(&menu, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, menu.mapToGlobal(at), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&menu, &release);
}

TEST(StayOpenMenuFilter, PlainEntriesToggleInPlaceAndMarkedEntriesClose) {
    QMenu menu;
    QAction* toggle = add_action(&menu, QStringLiteral("toggle"));
    toggle->setCheckable(true);
    int ran = 0;
    QAction* closing = add_action(
        &menu, QStringLiteral("chat"), {}, [&] { ++ran; }, true);
    install_stay_open_interaction(&menu);
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(wait_until([&] { return menu.isVisible(); }));

    click(menu, toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle->isChecked());
    click(menu, toggle, Qt::LeftButton);
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(menu.isVisible());
    // Any other button is the menu's own business: the menu activates the
    // entry and closes as it would without the filter.
    menu.setActiveAction(toggle);
    click(menu, toggle, Qt::RightButton);
    EXPECT_TRUE(wait_until([&] { return !menu.isVisible(); }));

    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(wait_until([&] { return menu.isVisible(); }));
    menu.setActiveAction(closing);
    click(menu, closing, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return !menu.isVisible(); }));
    // The menu closed itself before triggering, so the command ran at once
    // or was queued: either way exactly once.
    for (auto& command : take_deferred_menu_callbacks(&menu)) {
        command();
    }
    EXPECT_EQ(ran, 1);
}

TEST(ModernCheckLayer, DrawsDiscsOnlyForCheckedVisibleEntries) {
    QMenu menu;
    apply_modern_menu_style(&menu, Json{{"theme", "light"}});
    QAction* checked = menu.addAction(QStringLiteral("checked"));
    checked->setCheckable(true);
    checked->setChecked(true);
    QAction* unchecked = menu.addAction(QStringLiteral("unchecked"));
    unchecked->setCheckable(true);
    QAction* hidden = menu.addAction(QStringLiteral("hidden"));
    hidden->setCheckable(true);
    hidden->setChecked(true);
    hidden->setVisible(false);
    QAction* plain = menu.addAction(QStringLiteral("plain"));
    install_modern_check_indicators(&menu);
    menu.popup(QPoint(100, 100));
    auto* layer = menu.findChild<ModernCheckLayer*>();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(wait_until([&] { return layer->isVisible() && layer->size() == menu.size(); }));

    const QImage image = layer->grab().toImage();
    const QColor disc("#1677e8");
    const auto disc_at = [&](QAction* action) {
        const QPoint c(layer->width() - 21, menu.actionGeometry(action).center().y());
        // Beside the tick, inside the disc.
        return image.pixelColor(c + QPoint(0, 4)).name() == disc.name();
    };
    EXPECT_TRUE(disc_at(checked));
    EXPECT_FALSE(disc_at(unchecked));
    EXPECT_FALSE(disc_at(plain));
    EXPECT_NE(
        image.pixelColor(layer->width() - 21, menu.actionGeometry(checked).center().y() - 8).name(),
        disc.name());

    checked->setChecked(false);
    EXPECT_FALSE(layer->grab()
                     .toImage()
                     .pixelColor(layer->width() - 21, menu.actionGeometry(checked).center().y() + 4)
                     .name() == disc.name());
    menu.hide();
    EXPECT_FALSE(layer->isVisible());
}

}  // namespace
}  // namespace pet::menu
